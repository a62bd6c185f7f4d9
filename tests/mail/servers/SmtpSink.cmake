# The SMTP sink of the mail tests as a CTest fixture ("mail_smtp_sink"): started before the tests that
# require it, stopped after them. Its certificate and deliveries lie in TOLVARINE_MAIL_SINK_FOLDER.
set(TOLVARINE_MAIL_SINK_FOLDER ${PROJECT_BINARY_DIR}/tests/mail/smtp-sink)
if(NOT TEST mail_smtp_sink_start)
  add_test(NAME mail_smtp_sink_start
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/mail/servers/smtp_sink.sh start ${TOLVARINE_MAIL_SINK_FOLDER})
  add_test(NAME mail_smtp_sink_stop
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/mail/servers/smtp_sink.sh stop ${TOLVARINE_MAIL_SINK_FOLDER})
  set_tests_properties(mail_smtp_sink_start PROPERTIES FIXTURES_SETUP mail_smtp_sink)
  set_tests_properties(mail_smtp_sink_stop PROPERTIES FIXTURES_CLEANUP mail_smtp_sink)
endif()
