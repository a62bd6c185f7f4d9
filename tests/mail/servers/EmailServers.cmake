# The servers of the Email module's program tables as a CTest fixture ("mail_email_servers"): the SMTP
# sink and a Dovecot with a small INBOX (email_servers.sh), started before the tests that require it and
# stopped after them, in TOLVARINE_EMAIL_SERVERS_FOLDER.
set(TOLVARINE_EMAIL_SERVERS_FOLDER ${PROJECT_BINARY_DIR}/tests/mail/email-servers)
# Several test folders include this file and a test's name is known only in its own folder, so a global
# property keeps the fixture to one pair of tests.
get_property(TOLVARINE_EMAIL_SERVERS_ADDED GLOBAL PROPERTY TOLVARINE_EMAIL_SERVERS_ADDED)
if(NOT TOLVARINE_EMAIL_SERVERS_ADDED)
  set_property(GLOBAL PROPERTY TOLVARINE_EMAIL_SERVERS_ADDED TRUE)
  add_test(NAME mail_email_servers_start
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/email_servers.sh start ${TOLVARINE_EMAIL_SERVERS_FOLDER})
  add_test(NAME mail_email_servers_stop
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/email_servers.sh stop ${TOLVARINE_EMAIL_SERVERS_FOLDER})
  set_tests_properties(mail_email_servers_start PROPERTIES FIXTURES_SETUP mail_email_servers)
  set_tests_properties(mail_email_servers_stop PROPERTIES FIXTURES_CLEANUP mail_email_servers)
endif()
