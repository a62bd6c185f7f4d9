/*
 * Turns symbol names into tinted pixmaps and icons by way of small SVG documents held in the
 * program itself. The macro list is expanded once into an array of rows, and the first lookup
 * wraps each row's drawing into a complete SVG document and files it in a hash by name. pixmap()
 * asks Qt's pixmap cache first and has the document rendered only on a miss; icon() calls pixmap()
 * for each variant it needs. A name that is not in the list yields a transparent picture instead
 * of an error, so callers that must tell the difference ask has() beforehand.
 */
#include "ui/Icons.h"

#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace tolvarine::icons {

namespace {

// Circle of radius 9 around the centre of the 20 x 20 grid, for filled symbols with cut-out shapes
// (even-odd filling turns the inner shape into a hole).
#define RING "M10 1A9 9 0 1 0 10.001 1Z"

// name, kind (F filled, S stroked), drawing on a 20 x 20 grid
#define TOLVARINE_ICONS(X)                                                                                   \
    X("circle", S, "<circle cx='10' cy='10' r='7.5'/>")                                                      \
    X("circle.fill", F, "<circle cx='10' cy='10' r='8'/>")                                                   \
    X("square", S, "<rect x='3' y='3' width='14' height='14' rx='3'/>")                                      \
    X("checkmark.square.fill", F,                                                                            \
      "<path fill-rule='evenodd' d='M5 2H15Q18 2 18 5V15Q18 18 15 18H5Q2 18 2 15V5Q2 2 5 2Z "                \
      "M5.5 10.2L6.9 8.8L9 10.9L13.1 6.8L14.5 8.2L9 13.7Z'/>")                                               \
    X("circle.inset.filled", F,                                                                              \
      "<path fill-rule='evenodd' d='" RING " M10 2.6A7.4 7.4 0 1 0 10.001 2.6Z'/>"                           \
      "<circle cx='10' cy='10' r='5'/>")                                                                     \
    X("photo", S,                                                                                            \
      "<rect x='2' y='4' width='16' height='12' rx='2'/><path d='M2.5 14L7 9.5L10.5 13L13 10.5L17.5 15'/>"   \
      "<circle cx='13.5' cy='7.5' r='1.2'/>")                                                                \
    X("chevron.up.chevron.down", S, "<path d='M5.5 7.5L10 3L14.5 7.5M5.5 12.5L10 17L14.5 12.5'/>")           \
    X("menubar.rectangle", S, "<rect x='2' y='3.5' width='16' height='13' rx='2'/><path d='M2 7.5H18'/>")    \
    X("star", F,                                                                                             \
      "<path d='M10 2L12.17 7.61L18.18 7.94L13.52 11.74L15.05 17.56L10 14.3L4.95 17.56L6.48 11.74"           \
      "L1.82 7.94L7.83 7.61Z'/>")                                                                            \
    X("gear", F,                                                                                             \
      "<path fill-rule='evenodd' d='M16.15 8.63L18.53 8.89L18.53 11.11L16.15 11.37L15.32 13.38"              \
      "L16.82 15.24L15.24 16.82L13.38 15.32L11.37 16.15L11.11 18.53L8.89 18.53L8.63 16.15"                   \
      "L6.62 15.32L4.76 16.82L3.18 15.24L4.68 13.38L3.85 11.37L1.47 11.11L1.47 8.89L3.85 8.63"               \
      "L4.68 6.62L3.18 4.76L4.76 3.18L6.62 4.68L8.63 3.85L8.89 1.47L11.11 1.47L11.37 3.85"                   \
      "L13.38 4.68L15.24 3.18L16.82 4.76L15.32 6.62Z M10 7A3 3 0 1 0 10.001 7Z'/>")                          \
    X("record.circle", F,                                                                                    \
      "<path fill-rule='evenodd' d='" RING " M10 3A7 7 0 1 0 10.001 3Z'/>"                                   \
      "<circle cx='10' cy='10' r='4.5'/>")                                                                   \
    X("play.fill", F,                                                                                        \
      "<path d='M5.5 3.2Q5.5 2.4 6.2 2.8L16.4 9.3Q17 9.7 16.4 10.1L6.2 16.9Q5.5 17.3 "                       \
      "5.5 16.5Z'/>")                                                                                        \
    X("stop.fill", F, "<rect x='4' y='4' width='12' height='12' rx='2'/>")                                   \
    X("pause.circle.fill", F, "<path fill-rule='evenodd' d='" RING " M7 6h2v8H7Z M11 6h2v8h-2Z'/>")          \
    X("arrow.turn.down.right", S, "<path d='M5 3V9.5Q5 12 7.5 12H16M12.5 8.5L16 12L12.5 15.5'/>")            \
    X("arrow.down.to.line", S, "<path d='M10 2.5V13M6 9l4 4 4-4M4 17H16'/>")                                 \
    X("arrow.up.to.line", S, "<path d='M4 3H16M10 17.5V7M6 11l4-4 4 4'/>")                                   \
    X("arrow.right", S, "<path d='M3 10H16M11 5l5 5-5 5'/>")                                                 \
    X("arrow.right.circle.fill", F, "<path fill-rule='evenodd' d='" RING " M5 9h6V6l4 4-4 4v-3H5Z'/>")       \
    X("chevron.right", S, "<path d='M7.5 4l6 6-6 6'/>")                                                      \
    X("chevron.right.circle.fill", F,                                                                        \
      "<path fill-rule='evenodd' d='" RING " M8 5.5L12.5 10L8 14.5L6.6 13.1L9.7 10L6.6 6.9Z'/>")             \
    X("return", S, "<path d='M16 4V11H5M9 7l-4 4 4 4'/>")                                                    \
    X("xmark.circle.fill", F,                                                                                \
      "<path fill-rule='evenodd' d='" RING " M6.5 5.1L10 8.6L13.5 5.1L14.9 6.5L11.4 10L14.9 13.5L13.5 "      \
      "14.9L10 11.4L6.5 14.9L5.1 13.5L8.6 10L5.1 6.5Z'/>")                                                   \
    X("exclamationmark.triangle.fill", F,                                                                    \
      "<path fill-rule='evenodd' d='M10 1.5L19 18H1Z M9 7h2v6H9Z M9 14.2h2v2H9Z'/>")                         \
    X("info.circle.fill", F, "<path fill-rule='evenodd' d='" RING " M9 8.5h2v6.5H9Z M9 5h2v2H9Z'/>")         \
    X("ladybug.fill", F,                                                                                     \
      "<path fill-rule='evenodd' d='M10 5C13.5 5 16 8 16 12C16 16 13.5 18.5 10 18.5C6.5 18.5 4 16 4 "        \
      "12C4 8 6.5 5 10 5Z M9.4 6h1.2v12h-1.2Z'/><circle cx='10' cy='3.6' r='2.4'/>")                         \
    X("checkmark.circle.fill", F,                                                                            \
      "<path fill-rule='evenodd' d='" RING " M5.5 10.2L6.9 8.8L9 10.9L13.1 6.8L14.5 8.2L9 13.7Z'/>")         \
    /* The symbols of the control kinds, as the form designer's palette and the inspector show them. */      \
    X("rectangle.and.hand.point.up.left.fill", F,                                                            \
      "<path d='M3 2.5H14Q16 2.5 16 4.5V9H14.4V4.5Q14.4 4.1 14 4.1H3Q2.6 4.1 2.6 4.5V10.5Q2.6 10.9 3 "       \
      "10.9H8V12.5"                                                                                          \
      "H3Q1 12.5 1 10.5V4.5Q1 2.5 3 2.5Z M10.2 8Q10.2 7 11.2 7Q12.2 7 12.2 8V11.2H15.8Q18 11.2 18 "          \
      "13.4V16Q18 "                                                                                          \
      "18.5 15.5 18.5H12.8Q11.5 18.5 10.7 17.4L8.6 14.6Q8 13.8 8.7 13.2Q9.4 12.7 10.2 13.4Z'/>")             \
    X("textformat", S,                                                                                       \
      "<path d='M1.5 15.5L5.5 4.5L9.5 15.5M3 11.5H8M17.5 9V15.5M17.5 12.2Q17.5 9 15 "                        \
      "9Q12.5 9 12.5 12.2Q12.5 15.5 15 15.5Q17.5 15.5 17.5 12.2'/>")                                         \
    X("character.cursor.ibeam", S,                                                                           \
      "<path d='M1.5 15.5L5.5 4.5L9.5 15.5M3 11.5H8M15 3V17M12.5 3H17.5M12.5 "                               \
      "17H17.5'/>")                                                                                          \
    X("checkmark.square", S,                                                                                 \
      "<rect x='3' y='3' width='14' height='14' rx='2.5'/><path d='M6.5 10.2L9 12.7L13.5 7.5'/>")            \
    X("slider.horizontal.3", S,                                                                              \
      "<path d='M2.5 5H5M9 5H17.5M2.5 10H11M15 10H17.5M2.5 15H6M10 15H17.5'/><circle cx='7' cy='5' "         \
      "r='2'/><circle cx='13' cy='10' r='2'/><circle cx='8' cy='15' r='2'/>")                                \
    X("rectangle.dashed", S,                                                                                 \
      "<rect x='2.5' y='4' width='15' height='12' rx='2' stroke-dasharray='2.6 2.2'/>")                      \
    X("minus", S, "<path d='M4 10H16'/>")                                                                    \
    X("rectangle.split.3x1", S,                                                                              \
      "<rect x='2' y='4' width='16' height='12' rx='2'/><path d='M7.3 4V16M12.7 4V16'/>")                    \
    X("rectangle.fill", F, "<rect x='2' y='4' width='16' height='12' rx='2'/>")                              \
    X("line.diagonal", S, "<path d='M4 16L16 4'/>")                                                          \
    X("list.bullet.rectangle", S,                                                                            \
      "<rect x='2' y='3' width='16' height='14' rx='2.5'/><path d='M5.5 7.5h.5M8.5 7.5h6M5.5 10h.5M8.5 "     \
      "10h6M5.5 12.5h.5M8.5 12.5h6'/>")                                                                      \
    X("square.stack.3d.up", S,                                                                               \
      "<path d='M10 2.5L17.5 6.5L10 10.5L2.5 6.5Z M2.5 10.5L10 14.5L17.5 10.5 "                              \
      "M2.5 14L10 18L17.5 14'/>")                                                                            \
    X("tray", S, "<path d='M2 11L4.5 4H15.5L18 11V16H2Z M2 11H7L8 13H12L13 11H18'/>")                        \
    X("plus.circle.fill", F, "<path fill-rule='evenodd' d='" RING " M9 5h2v4h4v2h-4v4H9v-4H5V9h4Z'/>")       \
    X("trash", S, "<path d='M3 5H17M8 5V3H12V5M5 5L6 17H14L15 5M8.5 8v6M11.5 8v6'/>")                        \
    X("plus", S, "<path d='M10 4V16M4 10H16'/>")                                                             \
    X("folder", S,                                                                                           \
      "<path d='M2 5.5Q2 4 3.5 4H7.5L9.5 6H16.5Q18 6 18 7.5V15Q18 16.5 16.5 16.5H3.5Q2 16.5 2 15Z'/>")       \
    X("folder.fill", F,                                                                                      \
      "<path d='M2 5.5Q2 4 3.5 4H7.5L9.5 6H16.5Q18 6 18 7.5V15Q18 16.5 16.5 16.5H3.5Q2 16.5 2 15Z'/>")       \
    X("folder.badge.plus", S,                                                                                \
      "<path d='M12 6H9.5L7.5 4H3.5Q2 4 2 5.5V15Q2 16.5 3.5 16.5H16.5Q18 16.5 18 15V11'/><path d='M16 "      \
      "2.5V8.5M13 5.5H19'/>")                                                                                \
    X("folder.badge.questionmark", S,                                                                        \
      "<path d='M2 5.5Q2 4 3.5 4H7.5L9.5 6H16.5Q18 6 18 7.5V15Q18 16.5 16.5 16.5H3.5Q2 16.5 2 15Z'/><path "  \
      "d='M8.2 9.4Q8.4 8 10 8Q11.7 8 11.7 9.4Q11.7 10.5 10 11.1V12.2M10 14.4V14.5'/>")                       \
    X("envelope.fill", F, "<path d='M2 5.6L10 11.2L18 5.6V16H2Z M2.6 4H17.4L10 9.2Z'/>")                     \
    X("chevron.down", S, "<path d='M4 7.5l6 6 6-6'/>")                                                       \
    X("gearshape.fill", F,                                                                                   \
      "<path fill-rule='evenodd' d='M10 3.6A6.4 6.4 0 1 0 10.001 3.6Z M10 7.4A2.6 2.6 0 1 0 10.001 7.4Z'/>"  \
      "<circle cx='10' cy='10' r='7.6' fill='none' stroke='#000' stroke-width='2.8' "                        \
      "stroke-dasharray='2.6 3.37'/>")                                                                       \
    X("brain.head.profile.fill", F,                                                                          \
      "<path d='M11 1.8C6.6 1.8 4 4.8 4 8.4C4 10.5 4.9 12 6 13.1V18.2H12V15.6H14Q15.6 15.6 15.6 "            \
      "14V12.2L17.2 11.6L15.6 8.8C15.6 4.8 13.8 1.8 11 1.8Z'/>")                                             \
    X("doc.fill", F, "<path d='M4.5 2H12L16 6V18H4.5Z'/>")                                                   \
    X("doc.text.fill", F,                                                                                    \
      "<path fill-rule='evenodd' d='M4.5 2H12L16 6V18H4.5Z M7 9h6v1.3H7Z M7 11.8h6v1.3H7Z M7 "               \
      "14.6h4v1.3H7Z'/>")                                                                                    \
    X("doc.plaintext.fill", F,                                                                               \
      "<path fill-rule='evenodd' d='M4.5 2H12L16 6V18H4.5Z M7 7.6h6.5v1.2H7Z M7 10.1h6.5v1.2H7Z M7 "         \
      "12.6h6.5v1.2H7Z M7 15.1h6.5v1.2H7Z'/>")                                                               \
    X("doc.richtext.fill", F,                                                                                \
      "<path fill-rule='evenodd' d='M4.5 2H12L16 6V18H4.5Z M7 7.8h3.2v3.2H7Z M11 8.2h2.5v1.2H11Z M7 "        \
      "13h6.5v1.2H7Z M7 15.3h6.5v1.2H7Z'/>")                                                                 \
    X("curlybraces.square.fill", S,                                                                          \
      "<rect x='2.5' y='2.5' width='15' height='15' rx='3'/><path d='M8 6Q6.5 6 6.5 7.5V9Q6.5 10 5.5 "       \
      "10Q6.5 10 6.5 11V12.5Q6.5 14 8 14M12 6Q13.5 6 13.5 7.5V9Q13.5 10 14.5 10Q13.5 10 13.5 11V12.5Q13.5 "  \
      "14 12 14'/>")                                                                                         \
    X("globe", S,                                                                                            \
      "<circle cx='10' cy='10' r='7.5'/><path d='M2.5 10H17.5M10 2.5Q6 6 6 10Q6 14 10 17.5M10 2.5Q14 6 14 "  \
      "10Q14 14 10 17.5'/>")                                                                                 \
    X("photo.fill", F,                                                                                       \
      "<path fill-rule='evenodd' d='M2 3.5H18V16.5H2Z M3.5 15L8 9.8L11 12.8L13 10.8L16.5 15Z M13.2 5.6A1.5 " \
      "1.5 0 1 0 13.201 5.6Z'/>")                                                                            \
    X("cylinder.fill", F,                                                                                    \
      "<path fill-rule='evenodd' d='M4 5C4 2.8 16 2.8 16 5V15C16 17.2 4 17.2 4 15Z M5.4 5.3C5.4 6.5 14.6 "   \
      "6.5 14.6 5.3C14.6 4.1 5.4 4.1 5.4 5.3Z'/>")                                                           \
    X("paintbrush.pointed.fill", F,                                                                          \
      "<path d='M16.4 2.2L18 3.8L11.2 11.4L8.8 9Z M7.9 10L10.2 12.3Q9.8 15.4 6.8 16.6Q4.4 17.6 2 17.6Q3.5 "  \
      "16 3.6 13.8Q4 10.6 7.9 10Z'/>")                                                                       \
    X("text.alignleft", S, "<path d='M3 5H17M3 8.5H12M3 12H17M3 15.5H10'/>")                                 \
    X("magnifyingglass", S, "<circle cx='8.5' cy='8.5' r='5.5'/><path d='M12.6 12.6L17 17'/>")               \
    X("clock", S, "<circle cx='10' cy='10' r='7.5'/><path d='M10 5.5V10L13 12'/>")                           \
    X("network", S,                                                                                          \
      "<circle cx='10' cy='4' r='2'/><circle cx='4' cy='15.5' r='2'/><circle cx='16' cy='15.5' "             \
      "r='2'/><path d='M10 6V10M10 10L5.3 14M10 10L14.7 14M6 15.5H14'/>")                                    \
    X("pianokeys", S,                                                                                        \
      "<rect x='2.5' y='3' width='15' height='14' rx='2'/><path d='M7.5 11V17M12.5 11V17'/><path "           \
      "fill='#000' d='M6 3H9V11H6Z M11 3H14V11H11Z'/>")                                                      \
    X("chart.bar", S,                                                                                        \
      "<rect x='3' y='10.5' width='3.2' height='6.5' rx='0.8'/><rect x='8.4' y='6.5' width='3.2' "           \
      "height='10.5' rx='0.8'/><rect x='13.8' y='3' width='3.2' height='14' rx='0.8'/>")                     \
    X("textformat.123", S,                                                                                   \
      "<path d='M2 7L4.2 5.5V14.5M7.2 7.4Q7.6 5.5 9.4 5.5Q11.2 5.5 11.2 7.3Q11.2 8.8 7.2 14.5H11.6M13.4 "    \
      "6H17.4L15 9.3Q17.8 9.2 17.8 11.9Q17.8 14.5 15.5 14.5Q14 14.5 13.3 13.4'/>")                           \
    X("calendar.badge.clock", S,                                                                             \
      "<path d='M10 16.5H4.5Q2.5 16.5 2.5 14.5V6Q2.5 4 4.5 4H15.5Q17.5 4 17.5 6V9M2.5 8H17.5M6.5 "           \
      "2.5V5.5M13.5 2.5V5.5'/><circle cx='14.5' cy='14.5' r='4'/><path d='M14.5 12.5V14.5H16.2'/>")          \
    X("person.2", S,                                                                                         \
      "<circle cx='7' cy='6.5' r='2.8'/><path d='M1.8 16.5Q2.4 11.6 7 11.6Q11.6 11.6 12.2 16.5Z'/><circle "  \
      "cx='13.9' cy='6' r='2.3'/><path d='M13.2 10.7Q17.6 10.4 18.3 15'/>")                                  \
    X("character", S, "<path d='M4.5 16.5L10 3.5L15.5 16.5M6.6 11.8H13.4'/>")                                \
    X("doc", S, "<path d='M4.5 2.5H11.5L15.5 6.5V17.5H4.5Z M11.5 2.5V6.5H15.5'/>")                           \
    X("play.circle", S, "<circle cx='10' cy='10' r='7.5'/><path d='M8.3 6.8L13.4 10L8.3 13.2Z'/>")           \
    X("memorychip", S,                                                                                       \
      "<rect x='4.5' y='4.5' width='11' height='11' rx='1.5'/><rect x='7.8' y='7.8' width='4.4' "            \
      "height='4.4'/><path d='M7.5 2V4.5M10 2V4.5M12.5 2V4.5M7.5 15.5V18M10 15.5V18M12.5 15.5V18M2 "         \
      "7.5H4.5M2 10H4.5M2 12.5H4.5M15.5 7.5H18M15.5 10H18M15.5 12.5H18'/>")                                  \
    X("clock.arrow.circlepath", S,                                                                           \
      "<path d='M3.6 10A6.5 6.5 0 1 0 5.5 5.4M2.6 3.6L5.5 5.4L7 2.4'/><path d='M10 6.6V10L12.6 11.6'/>")     \
    X("brain.head.profile", S,                                                                               \
      "<path d='M6 18V14.5Q2.5 12.5 2.5 8.5Q2.5 2.5 9 2.5Q15.5 2.5 16 8L17.5 11H15.8V14H13V18'/>"            \
      "<path d='M7 7.5Q7 5.5 9 5.5Q11 5.5 11 7.5M9 5.5V10M7 10.5Q9 11.5 11 10.5M11 7.5Q13 7.5 13 9.5'/>")    \
    X("plus.rectangle.on.folder", S, "<path d='M2 6V15.5H18V6H9.5L8 4H2Z M10 8.5v5M7.5 11h5'/>")             \
    X("book", S,                                                                                             \
      "<path d='M10 5Q7 3 2.5 3.5V16Q7 15.5 10 17.5Q13 15.5 17.5 16V3.5Q13 3 10 5Z M10 5V17.5'/>")           \
    X("sparkles", F,                                                                                         \
      "<path d='M8 2L9.6 7.4L15 9L9.6 10.6L8 16L6.4 10.6L1 9L6.4 7.4Z M15.5 12L16.3 14.2L18.5 15L16.3 "      \
      "15.8L15.5 18L14.7 15.8L12.5 15L14.7 14.2Z M15.5 1.5L16.1 3.4L18 4L16.1 4.6L15.5 6.5L14.9 4.6L13 "     \
      "4L14.9 3.4Z'/>")                                                                                      \
    X("cylinder.split.1x2", S,                                                                               \
      "<ellipse cx='10' cy='4.5' rx='6.5' ry='2.3'/><path d='M3.5 4.5V15.5Q3.5 17.8 10 17.8Q16.5 17.8 "      \
      "16.5 15.5V4.5M3.5 10Q3.5 12.3 10 12.3Q16.5 12.3 16.5 10'/>")                                          \
    X("character.book.closed", S,                                                                            \
      "<path d='M4 3.5Q4 2.5 5 2.5H16.5V15H5Q4 15 4 16Q4 17.5 5 17.5H16.5 M4 16V3.5 M7.5 11.5L10 5.5L12.5 "  \
      "11.5M8.3 9.5H11.7'/>")                                                                                \
    X("gearshape", S,                                                                                        \
      "<circle cx='10' cy='10' r='5.3'/><circle cx='10' cy='10' r='2.2'/><path d='M10 1.5v3M10 15.5v3M1.5 "  \
      "10h3M15.5 10h3M4 4l2.2 2.2M13.8 13.8L16 16M4 16l2.2-2.2M13.8 6.2L16 4'/>")                            \
    X("paintpalette", S,                                                                                     \
      "<path d='M10 2.5Q17.5 2.5 17.5 9Q17.5 12.5 14 12.5H12.3Q11 12.5 11 13.8Q11 14.5 11.6 15.2Q12.2 16 "   \
      "11.6 16.8Q11 17.5 10 17.5Q2.5 17.5 2.5 10Q2.5 2.5 10 2.5Z'/><circle cx='6.5' cy='9' r='.9'/><circle " \
      "cx='9' cy='6' r='.9'/><circle cx='13' cy='6.5' r='.9'/>")                                             \
    X("cpu", S,                                                                                              \
      "<rect x='5' y='5' width='10' height='10' rx='1.5'/><rect x='8' y='8' width='4' height='4'/><path "    \
      "d='M8 2v3M12 2v3M8 15v3M12 15v3M2 8h3M2 12h3M15 8h3M15 12h3'/>")                                      \
    X("desktopcomputer", S,                                                                                  \
      "<rect x='2' y='3' width='16' height='11' rx='1.5'/><path d='M8 14L7 17.5H13L12 14'/>")                \
    X("envelope", S,                                                                                         \
      "<rect x='2' y='4.5' width='16' height='11' rx='1.5'/><path d='M2.5 5.5L10 11L17.5 5.5'/>")            \
    X("envelope.open", S, "<path d='M2 8.5V16.5H18V8.5L10 3L2 8.5L10 13.5L18 8.5'/>")                        \
    X("eye.fill", F,                                                                                         \
      "<path fill-rule='evenodd' d='M1 10Q5 3.5 10 3.5Q15 3.5 19 10Q15 16.5 10 16.5Q5 16.5 1 10Z M10 "       \
      "6.5A3.5 3.5 0 1 0 10.001 6.5Z'/><circle cx='10' cy='10' r='1.8'/>")                                   \
    X("eye.slash.fill", F,                                                                                   \
      "<path fill-rule='evenodd' d='M1 10Q5 3.5 10 3.5Q15 3.5 19 10Q15 16.5 10 16.5Q5 16.5 1 10Z M10 "       \
      "6.5A3.5 3.5 0 1 0 10.001 6.5Z'/><path d='M3 2.3L17.7 17L16.7 18L2 3.3Z'/>")                           \
    X("chevron.up", S, "<path d='M4 13l6-6 6 6'/>")                                                          \
    X("graduationcap", S,                                                                                    \
      "<path d='M1.5 7.5L10 3.5L18.5 7.5L10 11.5Z M5 9.3V14Q10 17 15 14V9.3 M18 7.5V13'/>")                  \
    X("bolt", F, "<path d='M11.5 1.5L4 11.5H9.5L8.5 18.5L16 8.5H10.5Z'/>")                                   \
    X("person.fill", F, "<circle cx='10' cy='6' r='3.8'/><path d='M2.5 18Q2.5 11 10 11Q17.5 11 17.5 18Z'/>") \
    X("sidebar.left", S,                                                                                     \
      "<rect x='2' y='3.5' width='16' height='13' rx='2.5'/><path d='M7.5 3.5v13M4 7h1.5M4 9.5h1.5'/>")      \
    X("sidebar.right", S,                                                                                    \
      "<rect x='2' y='3.5' width='16' height='13' rx='2.5'/><path d='M12.5 3.5v13M14.5 7H16M14.5 9.5H16'/>") \
    X("playpause.fill", F,                                                                                   \
      "<path d='M2 4.2Q2 3.4 2.7 3.8L9.6 9.3Q10.1 9.7 9.6 10.1L2.7 15.9Q2 16.3 2 15.5Z'/><rect x='11.5' "    \
      "y='4' width='2.4' height='12' rx='.6'/><rect x='15.6' y='4' width='2.4' height='12' rx='.6'/>")       \
    X("shippingbox", S,                                                                                      \
      "<path d='M10 2L17.5 5.5V14.5L10 18L2.5 14.5V5.5Z M2.5 5.5L10 9L17.5 5.5 M10 9V18 M6.2 3.8L13.8 "      \
      "7.3'/>")                                                                                              \
    X("doc.text", S,                                                                                         \
      "<path d='M5 2.5H11.5L15.5 6.5V17.5H5Z M11.5 2.5V6.5H15.5 M7.5 10h5.5M7.5 12.5h5.5M7.5 15h3.5'/>")     \
    X("doc.on.doc", S,                                                                                       \
      "<rect x='6.5' y='6' width='10' height='12' rx='1.5'/><path d='M4.5 14H3.5V3.5A1 1 0 0 1 4.5 "         \
      "2.5H12.5V4'/>")                                                                                       \
    X("xmark", S, "<path d='M4.5 4.5L15.5 15.5M15.5 4.5L4.5 15.5'/>")                                        \
    X("terminal", S,                                                                                         \
      "<rect x='2' y='3.5' width='16' height='13' rx='2.5'/><path d='M5.5 8L8.5 10.5L5.5 13M10.5 "           \
      "13.5H14.5'/>")                                                                                        \
    X("ant.fill", F,                                                                                         \
      "<ellipse cx='10' cy='5.2' rx='2.2' ry='2'/><ellipse cx='10' cy='9.8' rx='1.8' ry='2.2'/><ellipse "    \
      "cx='10' cy='15' rx='2.8' ry='3.4'/><path d='M8.4 3.6L6.5 1.5M11.6 3.6L13.5 1.5M8.2 9L4 7.2M11.8 "     \
      "9L16 7.2M8 11L4 13.5M12 11L16 13.5' stroke='#000' stroke-width='1.2' fill='none'/>")                  \
    X("sparkle", F, "<path d='M10 1.5Q11 8.5 18.5 10Q11 11.5 10 18.5Q9 11.5 1.5 10Q9 8.5 10 1.5Z'/>")        \
    X("chevron.left.forwardslash.chevron.right", S,                                                          \
      "<path d='M6 5.5L1.5 10L6 14.5M14 5.5L18.5 10L14 14.5M11.5 3.5L8.5 16.5'/>")                           \
    X("macwindow", S,                                                                                        \
      "<rect x='2' y='3.5' width='16' height='13' rx='2'/><path d='M2 7H18M4.5 5.3h.2M6.5 5.3h.2'/>")        \
    X("app.dashed", S, "<rect x='3' y='3' width='14' height='14' rx='3.5' stroke-dasharray='2.5 2'/>")       \
    X("info.circle", S, "<circle cx='10' cy='10' r='8'/><path d='M10 9V14M10 6.3v.2'/>")                     \
    X("arrow.up.circle.fill", F, "<path fill-rule='evenodd' d='" RING " M9 15V9H6l4-4 4 4h-3v6Z'/>")         \
    X("arrow.up.right.circle", S, "<circle cx='10' cy='10' r='8'/><path d='M7 13L13 7M8.5 7H13V11.5'/>")     \
    X("exclamationmark.triangle", S, "<path d='M10 2.5L18 17H2Z'/><path d='M10 8V12.5M10 14.6v.2'/>")        \
    X("ladybug", S,                                                                                          \
      "<path d='M10 5.5C13.2 5.5 15.5 8.3 15.5 12C15.5 15.7 13.2 18 10 18C6.8 18 4.5 15.7 4.5 12C4.5 8.3 "   \
      "6.8 5.5 10 5.5Z M10 6V18'/><path d='M7.8 5.2A2.3 2.3 0 0 1 12.2 5.2'/>")                              \
    X("text.magnifyingglass", S,                                                                             \
      "<path d='M2.5 4.5H15M2.5 8.5H8M2.5 12.5H6'/><circle cx='12.5' cy='12' r='3.5'/><path d='M15 14.5L18 " \
      "17.5'/>")                                                                                             \
    X("square.grid.3x3", S,                                                                                  \
      "<rect x='2.5' y='2.5' width='15' height='15' rx='1.5'/><path d='M7.5 2.5v15M12.5 2.5v15M2.5 "         \
      "7.5h15M2.5 12.5h15'/>")                                                                               \
    X("grid", S, "<path d='M2.5 6.5H17.5M2.5 13.5H17.5M6.5 2.5V17.5M13.5 2.5V17.5'/>")                       \
    X("arrow.up.left.and.down.right.and.arrow.up.right.and.down.left", S,                                    \
      "<path d='M3 3L8 8M3 3V7M3 3H7M17 17L12 12M17 17V13M17 17H13M17 3L12 8M17 3V7M17 3H13M3 17L8 12M3 "    \
      "17V13M3 17H7'/>")                                                                                     \
    X("minus.magnifyingglass", S,                                                                            \
      "<circle cx='8.5' cy='8.5' r='5.5'/><path d='M12.6 12.6L17 17M6 8.5H11'/>")                            \
    X("plus.magnifyingglass", S,                                                                             \
      "<circle cx='8.5' cy='8.5' r='5.5'/><path d='M12.6 12.6L17 17M6 8.5H11M8.5 6V11'/>")                   \
    X("square.3.layers.3d.top.filled", F,                                                                    \
      "<path d='M10 2L18 6L10 10L2 6Z'/><path fill='none' stroke='#000' stroke-width='1.5' "                 \
      "stroke-linejoin='round' d='M2.8 10L10 13.6L17.2 10M2.8 14L10 17.6L17.2 14'/>")                        \
    X("square.3.layers.3d.bottom.filled", F,                                                                 \
      "<path d='M10 10L18 14L10 18L2 14Z'/><path fill='none' stroke='#000' stroke-width='1.5' "              \
      "stroke-linejoin='round' d='M2.8 6L10 2.4L17.2 6L10 9.6Z M2.8 10L10 13.6L17.2 10'/>")                  \
    X("bolt.fill", F, "<path d='M11.5 1.5L4 11.5H9.5L8.5 18.5L16 8.5H10.5Z'/>")                              \
    X("plus.square.on.square", S,                                                                            \
      "<rect x='6.5' y='6.5' width='11' height='11' rx='2'/><path d='M13.5 3.5Q13.5 2.5 12.5 2.5H4Q2.5 2.5 " \
      "2.5 4V12.5Q2.5 13.5 3.5 13.5M12 9.5V14.5M9.5 12H14.5'/>")                                             \
    X("tray.full", S,                                                                                        \
      "<path d='M2 11L4.5 4H15.5L18 11V16H2Z M2 11H7L8 13H12L13 11H18M6.5 6.5H13.5M6 9H14'/>")               \
    X("antenna.radiowaves.left.and.right", S,                                                                \
      "<circle cx='10' cy='8' r='1.6'/><path d='M10 9.6V18M6.5 4.5Q4.5 8 6.5 11.5M13.5 4.5Q15.5 8 13.5 "     \
      "11.5M3.8 2.5Q0.8 8 3.8 13.5M16.2 2.5Q19.2 8 16.2 13.5'/>")                                            \
    X("archivebox", S,                                                                                       \
      "<rect x='2.5' y='3' width='15' height='4' rx='1'/><path d='M3.5 7V16.5H16.5V7M8 10.5H12'/>")          \
    X("arrow.left.arrow.right", S,                                                                           \
      "<path d='M3 7H16M12.5 3.5L16 7L12.5 10.5M17 13H4M7.5 9.5L4 13L7.5 16.5'/>")                           \
    X("arrow.up.arrow.down", S, "<path d='M7 16V3.5M3.5 7L7 3.5L10.5 7M13 4V16.5M9.5 13L13 16.5L16.5 13'/>") \
    X("bell", S,                                                                                             \
      "<path d='M10 2.5Q5 2.5 5 8V12L3.5 14.5H16.5L15 12V8Q15 2.5 10 2.5Z M8 16.5Q10 18.5 12 16.5'/>")       \
    X("brain", S,                                                                                            \
      "<path d='M10 3.5V16.5M10 4Q7.5 2 5.5 4Q3 4.5 3.5 7.5Q2 9.5 3.5 12Q3.5 15.5 7 15.8Q8.5 17.5 10 16"     \
      ".5M10 4Q12.5 2 14.5 4Q17 4.5 16.5 7.5Q18 9.5 16.5 12Q16.5 15.5 13 15.8Q11.5 17.5 10 16.5M6 8.5Q8"     \
      " 8.5 8 10.5M14 8.5Q12 8.5 12 10.5'/>")                                                                \
    X("calendar", S,                                                                                         \
      "<rect x='2.5' y='4' width='15' height='13' rx='2'/><path d='M2.5 8H17.5M6.5 2.5V5.5M13.5 2.5V5.5"     \
      "M6 11H7M9.5 11H10.5M13 11H14M6 14H7M9.5 14H10.5'/>")                                                  \
    X("calendar.badge.plus", S,                                                                              \
      "<path d='M17.5 10V6Q17.5 4 15.5 4H4.5Q2.5 4 2.5 6V15Q2.5 17 4.5 17H10M2.5 8H17.5M6.5 2.5V5.5M13."     \
      "5 2.5V5.5M15.5 12V18M12.5 15H18.5'/>")                                                                \
    X("camera.filters", S,                                                                                   \
      "<circle cx='7.5' cy='8' r='4.5'/><circle cx='12.5' cy='8' r='4.5'/><circle cx='10' cy='12.5' r='"     \
      "4.5'/>")                                                                                              \
    X("character.bubble", S,                                                                                 \
      "<path d='M10 3Q17.5 3 17.5 9Q17.5 14.5 10 14.5Q8.5 14.5 7.5 14.2L3.5 17L4.3 13.3Q2.5 11.5 2.5 9Q"     \
      "2.5 3 10 3Z M7.5 11.5L10 5.8L12.5 11.5M8.3 9.6H11.7'/>")                                              \
    X("chart.bar.fill", F,                                                                                   \
      "<rect x='3' y='10' width='3.5' height='7.5' rx='.8'/><rect x='8.25' y='6' width='3.5' height='11"     \
      ".5' rx='.8'/><rect x='13.5' y='2.5' width='3.5' height='15' rx='.8'/>")                               \
    X("checklist", S,                                                                                        \
      "<path d='M3 5L4.5 6.5L7 3.5M3 10.5L4.5 12L7 9M3 16L4.5 17.5L7 14.5M9.5 5.5H17M9.5 11H17M9.5 16.5"     \
      "H17'/>")                                                                                              \
    X("creditcard", S, "<rect x='2' y='4.5' width='16' height='11' rx='2'/><path d='M2 8H18M5 12.5H8'/>")    \
    X("curlybraces", S,                                                                                      \
      "<path d='M7 3Q5 3 5 5V8Q5 10 3.5 10Q5 10 5 12V15Q5 17 7 17M13 3Q15 3 15 5V8Q15 10 16.5 10Q15 10 "     \
      "15 12V15Q15 17 13 17'/>")                                                                             \
    X("cylinder", S,                                                                                         \
      "<ellipse cx='10' cy='5' rx='6' ry='2.3'/><path d='M4 5V15Q4 17.3 10 17.3Q16 17.3 16 15V5'/>")         \
    X("dice", S,                                                                                             \
      "<rect x='3' y='3' width='14' height='14' rx='3'/><circle cx='7' cy='7' r='.9'/><circle cx='13' c"     \
      "y='7' r='.9'/><circle cx='10' cy='10' r='.9'/><circle cx='7' cy='13' r='.9'/><circle cx='13' cy="     \
      "'13' r='.9'/>")                                                                                       \
    X("display", S, "<rect x='2' y='3' width='16' height='11' rx='1.5'/><path d='M7 17.5H13M10 14V17.5'/>")  \
    X("doc.on.clipboard", S,                                                                                 \
      "<path d='M7 4H5Q4 4 4 5V17Q4 18 5 18H15Q16 18 16 17V5Q16 4 15 4H13M7.5 2.5H12.5V5.5H7.5Z M7 9.5H"     \
      "13M7 12.5H13M7 15H10.5'/>")                                                                           \
    X("doc.richtext", S,                                                                                     \
      "<path d='M4.5 2H12L16 6V18H4.5Z M12 2V6H16M7 8.5H10V11.5H7Z M11.5 9.5H13.5M7 14H13.5'/>")             \
    X("doc.text.below.ecg", S,                                                                               \
      "<path d='M4.5 2H12L16 6V12M4.5 2V12M12 2V6H16M7 8H13M2 16H6L7.5 13.5L9.5 18L11.5 14.5L12.5 16H18"     \
      "'/>")                                                                                                 \
    X("externaldrive", S,                                                                                    \
      "<rect x='2' y='7' width='16' height='7' rx='2'/><path d='M4 7L6 3.5H14L16 7M13.5 10.5H14.5'/>")       \
    X("eye", S,                                                                                              \
      "<path d='M1.5 10Q5 4 10 4Q15 4 18.5 10Q15 16 10 16Q5 16 1.5 10Z'/><circle cx='10' cy='10' r='2.8"     \
      "'/>")                                                                                                 \
    X("function", S, "<path d='M13 3.5Q10 3 9.5 6L7.5 15Q7 17.5 4.5 17M6 8.5H12M11 11L16 16M16 11L11 16'/>") \
    X("gamecontroller", S,                                                                                   \
      "<path d='M6 5.5H14Q18 5.5 18.5 11Q19 16 16 15.5Q14.5 15 13 12.5H7Q5.5 15 4 15.5Q1 16 1.5 11Q2 5."     \
      "5 6 5.5Z M6 8V11M4.5 9.5H7.5M13 9H13.2M15 10.5H15.2'/>")                                              \
    X("gauge.with.dots.needle.67percent", S,                                                                 \
      "<path d='M3 15A7.5 7.5 0 1 1 17 15M10 12L13.5 7M4.5 11H5M6 7H6.5M10 4.8V5.3M15 11H15.5'/><circle"     \
      " cx='10' cy='12' r='1.3'/>")                                                                          \
    X("hand.wave", S,                                                                                        \
      "<path d='M6 10V5Q6 3.8 7.1 3.8Q8.2 3.8 8.2 5V9.5V3.8Q8.2 2.5 9.4 2.5Q10.6 2.5 10.6 3.8V9.5V4.5Q1"     \
      "0.6 3.3 11.8 3.3Q13 3.3 13 4.5V11L14.6 8.8Q15.4 7.8 16.3 8.5Q17 9.2 16.3 10.2L12.5 16Q11 18 8.5 "     \
      "18Q5 18 5 14V11Q5 9.8 6 10Z M2.5 5Q3 3 4.5 2'/>")                                                     \
    X("location", S, "<path d='M17.5 2.5L2.5 9L9.5 10.5L11 17.5Z'/>")                                        \
    X("lock", S,                                                                                             \
      "<rect x='4' y='9' width='12' height='8.5' rx='1.5'/>"                                                 \
      "<path d='M6.5 9V6.5Q6.5 3 10 3Q13.5 3 13.5 6.5V9'/>")                                                 \
    X("lineweight", S,                                                                                       \
      "<path d='M3 4.5H17'/><path d='M3 9.5H17' stroke-width='2.4'/>"                                        \
      "<path d='M3 15H17' stroke-width='3.4'/>")                                                             \
    X("square.dashed", S, "<rect x='3' y='3' width='14' height='14' rx='3' stroke-dasharray='2.6 2.4'/>")    \
    X("rectangle.roundedtop", S, "<path d='M3 16V8.5Q3 4 7.5 4H12.5Q17 4 17 8.5V16Z'/>")                     \
    X("circle.righthalf.filled", F,                                                                          \
      "<path fill-rule='evenodd' d='" RING " M10 2.6A7.4 7.4 0 1 0 10.001 2.6Z'/>"                           \
      "<path d='M10 2.6A7.4 7.4 0 0 1 10 17.4Z'/>")                                                          \
    X("shadow", S,                                                                                           \
      "<rect x='2.5' y='2.5' width='11' height='11' rx='2'/>"                                                \
      "<path d='M16.5 6.5V15Q16.5 16.5 15 16.5H6.5' stroke-width='2.6' stroke-opacity='0.55'/>")             \
    X("aqi.medium", S,                                                                                       \
      "<circle cx='10' cy='10' r='2'/><circle cx='10' cy='10' r='5' stroke-dasharray='2 2'/>"                \
      "<circle cx='10' cy='10' r='8' stroke-dasharray='1.4 2.6'/>")                                          \
    X("arrow.up.and.down", S, "<path d='M10 2.5V17.5M6.5 6L10 2.5L13.5 6M6.5 14L10 17.5L13.5 14'/>")         \
    X("arrow.left", S, "<path d='M17 10H4M9 5l-5 5 5 5'/>")                                                  \
    X("minus.circle.fill", F, "<path fill-rule='evenodd' d='" RING " M5.5 9H14.5V11H5.5Z'/>")                \
    X("hand.tap", S,                                                                                         \
      "<path d='M8 12V4.5Q8 3 9.3 3Q10.6 3 10.6 4.5V9.5L14.4 10.5Q16 11 15.7 12.6L14.9 17.5H8.6"             \
      "L5.2 13.6Q4.5 12.5 5.6 11.9Q6.5 11.5 7.3 12.3L8 13'/>")                                               \
    X("tablecells.badge.ellipsis", S,                                                                        \
      "<path d='M11 16H3.5Q2 16 2 14.5V4.5Q2 3 3.5 3H16.5Q18 3 18 4.5V10M2 7.5H18M2 11.5H11M8 3V16'/>"       \
      "<circle cx='13.5' cy='15.5' r='0.5'/><circle cx='15.8' cy='15.5' r='0.5'/>"                           \
      "<circle cx='18' cy='15.5' r='0.5'/>")                                                                 \
    X("pencil", S, "<path d='M13.5 3.5L16.5 6.5L7 16H4V13Z M11.5 5.5L14.5 8.5'/>")                           \
    X("plus.circle", S, "<circle cx='10' cy='10' r='7.5'/><path d='M6.5 10H13.5M10 6.5V13.5'/>")             \
    X("checkmark.circle", S, "<circle cx='10' cy='10' r='7.5'/><path d='M6.5 10.2L8.9 12.6L13.6 7.6'/>")     \
    X("lock.fill", F,                                                                                        \
      "<path fill-rule='evenodd' d='M4 9H16V18H4Z M6.5 9V6.5Q6.5 3 10 3Q13.5 3 13.5 6.5V9H12V6.5Q12 4.5"     \
      " 10 4.5Q8 4.5 8 6.5V9Z'/>")                                                                           \
    X("lock.shield", S,                                                                                      \
      "<path d='M10 2L17 4.5V9.5Q17 15 10 18Q3 15 3 9.5V4.5Z M7.5 9.5H12.5V13.5H7.5Z M8.5 9.5V8Q8.5 6.5"     \
      " 10 6.5Q11.5 6.5 11.5 8V9.5'/>")                                                                      \
    X("music.note", S, "<circle cx='6.5' cy='15' r='2.5'/><path d='M9 15V3L15 5V8L9 6'/>")                   \
    X("paintbrush", S,                                                                                       \
      "<path d='M17 3L10 11.5M8.5 10.5L11 13Q10.5 16.5 7 17.5Q4.5 18 2.5 17.5Q4 16 4 14Q4.5 11 8.5 10.5"     \
      "Z'/>")                                                                                                \
    X("paintbrush.fill", F,                                                                                  \
      "<path d='M16.4 2.2L18 3.8L11.2 11.4L8.8 9Z M7.9 10L10.2 12.3Q9.8 15.4 6.8 16.6Q4.4 17.6 2 17.6Q3"     \
      ".5 16 3.6 13.8Q4 10.6 7.9 10Z'/>")                                                                    \
    X("paintbrush.pointed", S,                                                                               \
      "<path d='M17 3L9.5 12.5M7.5 11L9 12.5Q9 15.5 6 17Q4 18 2 18L4.5 14.5Q5.5 11.5 7.5 11Z'/>")            \
    X("person.crop.rectangle.stack", S,                                                                      \
      "<rect x='2' y='5' width='13' height='12' rx='2'/><path d='M5 2.5H16Q17.5 2.5 17.5 4V14M8.5 11A2 "     \
      "2 0 1 0 8.501 11Z M5 16Q5.5 13 8.5 13Q11.5 13 12 16'/>")                                              \
    X("person.text.rectangle", S,                                                                            \
      "<rect x='2' y='4' width='16' height='12' rx='2'/><circle cx='7' cy='9' r='1.8'/><path d='M4.5 13"     \
      ".5Q5 11.5 7 11.5Q9 11.5 9.5 13.5M11.5 8.5H15.5M11.5 11.5H15.5'/>")                                    \
    X("qrcode", S,                                                                                           \
      "<rect x='2.5' y='2.5' width='5.5' height='5.5'/><rect x='12' y='2.5' width='5.5' height='5.5'/><"     \
      "rect x='2.5' y='12' width='5.5' height='5.5'/><path d='M12 12H14.5V14.5H12Z M15 15H17.5V17.5H15Z"     \
      " M17.5 12V12.5M12 17V17.5'/>")                                                                        \
    X("rectangle.3.group", S,                                                                                \
      "<rect x='2' y='3' width='7' height='6' rx='1'/><rect x='11' y='3' width='7' height='6' rx='1'/><"     \
      "rect x='2' y='11' width='16' height='6' rx='1'/>")                                                    \
    X("speaker.wave.2", S,                                                                                   \
      "<path d='M3 7.5H6L10 4V16L6 12.5H3Z M13 7.5Q14.5 10 13 12.5M15.5 5.5Q18.5 10 15.5 14.5'/>")           \
    X("speaker.wave.3", S,                                                                                   \
      "<path d='M2 7.5H5L9 4V16L5 12.5H2Z M11.5 8Q12.7 10 11.5 12M13.8 6Q16.3 10 13.8 14M16.2 4Q19.8 10"     \
      " 16.2 16'/>")                                                                                         \
    X("speedometer", S,                                                                                      \
      "<path d='M2.5 14.5A7.5 7.5 0 1 1 17.5 14.5M10 13L14 7.5'/><circle cx='10' cy='13' r='1.3'/>")         \
    X("tablecells", S,                                                                                       \
      "<rect x='2.5' y='3.5' width='15' height='13' rx='1.5'/><path d='M2.5 8H17.5M2.5 12.3H17.5M7.5 3."     \
      "5V16.5M12.5 3.5V16.5'/>")                                                                             \
    X("text.and.command.macwindow", S,                                                                       \
      "<rect x='2' y='3.5' width='16' height='13' rx='2'/><path d='M2 7H18M5 10.5H11M5 13.5H9M13 10L15 "     \
      "12L13 14'/>")                                                                                         \
    X("textformat.abc", S,                                                                                   \
      "<path d='M1.5 14.5L4 6.5L6.5 14.5M2.3 12H5.7M8.5 6.5V14.5H10.5Q12.5 14.5 12.5 12.5Q12.5 10.5 10."     \
      "5 10.5H8.5M8.5 10.5H10.3Q12 10.5 12 8.5Q12 6.5 10.3 6.5H8.5M18.5 8Q17.5 6.5 16 6.5Q14 6.5 14 10."     \
      "5Q14 14.5 16 14.5Q17.5 14.5 18.5 13'/>")                                                              \
    X("wand.and.stars", S,                                                                                   \
      "<path d='M3 17L12 8M10.5 6.5L13.5 9.5M14 2.5V5.5M12.5 4H15.5M17 8V10M16 9H18M7 3V5M6 4H8'/>")         \
    X("waveform", S, "<path d='M2 10H3.5M5.5 7V13M8 4V16M10.5 6.5V13.5M13 3V17M15.5 7.5V12.5M17.5 10H18'/>") \
    X("waveform.path", S,                                                                                    \
      "<path d='M1.5 10Q3 10 3.5 7Q4.5 2 5.5 10Q6.5 18 7.5 10Q8.5 5 9.5 10Q10.5 15 11.5 10Q12.5 4 13.5 "     \
      "10Q14.5 16 15.5 10Q16.2 7 16.8 10Q17.3 11.5 18.5 10'/>")                                              \
    /* The inspector's rows. */                                                                              \
    X("tag", S,                                                                                              \
      "<path d='M2.5 3.5V9.5L10.5 17.5L17.5 10.5L9.5 2.5H3.5Q2.5 2.5 2.5 3.5Z'/>"                            \
      "<circle cx='6.5' cy='6.5' r='1.3'/>")                                                                 \
    X("arrow.left.and.right", S, "<path d='M2.5 10H17.5M6 6.5L2.5 10L6 13.5M14 6.5L17.5 10L14 13.5'/>")      \
    X("arrow.up.left.and.arrow.down.right", S,                                                               \
      "<path d='M3.5 3.5L8.5 8.5M3.5 3.5V8M3.5 3.5H8M16.5 16.5L11.5 11.5M16.5 16.5V12M16.5 16.5H12'/>")      \
    X("circle.lefthalf.filled", F,                                                                           \
      "<path fill-rule='evenodd' d='" RING " M10 2.6A7.4 7.4 0 1 0 10.001 2.6Z'/>"                           \
      "<path d='M10 2.6A7.4 7.4 0 0 0 10 17.4Z'/>")                                                          \
    X("minus.circle", S, "<circle cx='10' cy='10' r='7.5'/><path d='M6.5 10H13.5'/>")                        \
    X("xmark.circle", S,                                                                                     \
      "<circle cx='10' cy='10' r='7.5'/><path d='M7.3 7.3L12.7 12.7M12.7 7.3L7.3 12.7'/>")                   \
    X("hand.draw", S,                                                                                        \
      "<path d='M7 11V4.5Q7 3.3 8.2 3.3Q9.4 3.3 9.4 4.5V9.5M9.4 9V3.5Q9.4 2.3 10.6 2.3Q11.8 2.3 11.8 3.5V9"  \
      "M11.8 9V4.5Q11.8 3.3 13 3.3Q14.2 3.3 14.2 4.5V11.5Q14.2 17.5 9.5 17.5Q6.5 17.5 5 14.5L3.3 11.2Q2.8 "  \
      "10 3.9 9.6Q5 9.3 5.8 10.5L7 12'/>")                                                                   \
    X("pin", S, "<path d='M7 2.5H13M8 2.5V8L5.5 11.5H14.5L12 8V2.5M10 11.5V17.5'/>")                         \
    X("mappin.and.ellipse", S,                                                                               \
      "<path d='M10 13.5L6.4 8.6Q5.5 7.3 5.5 6Q5.5 2 10 2Q14.5 2 14.5 6Q14.5 7.3 13.6 8.6Z'/>"               \
      "<circle cx='10' cy='6' r='1.6'/><path d='M6 13.2Q2.5 14 2.5 15.3Q2.5 17.5 10 17.5Q17.5 17.5 17.5 "    \
      "15.3Q17.5 14 14 13.2'/>")                                                                             \
    X("number", S, "<path d='M8 3L6 17M14 3L12 17M3.5 7.5H17M3 12.5H16.5'/>")                                \
    X("bolt.slash", S,                                                                                       \
      "<path d='M11.5 1.5L8.3 5.8M6.4 8.4L4 11.5H9.5L8.5 18.5L12.3 13.4M14 11.2L16 8.5"                      \
      "H11.6M2.5 2.5L17.5 17.5'/>")                                                                          \
    X("text.cursor", S, "<path d='M2 15.5L5.5 5.5L9 15.5M3.2 12H7.8M14 3V17M12 3H16M12 17H16'/>")            \
    X("text.badge.star", S,                                                                                  \
      "<path d='M2.5 5H10M2.5 10H8M2.5 15H9'/><path stroke-linejoin='round' d='M15 8.5L16.1 11L18.5 11.2"    \
      "L16.7 12.8L17.2 15.3L15 14L12.8 15.3L13.3 12.8L11.5 11.2L13.9 11Z'/>")                                \
    X("star.square", S,                                                                                      \
      "<rect x='2.5' y='2.5' width='15' height='15' rx='3'/><path stroke-linejoin='round' d='M10 5.5"        \
      "L11.3 8.4L14.3 8.7L12 10.7L12.7 13.7L10 12.1L7.3 13.7L8 10.7L5.7 8.7L8.7 8.4Z'/>")                    \
    /* The mail column and readers. */                                                                       \
    X("arrow.clockwise", S, "<path d='M16 10A6 6 0 1 1 13.4 5.05'/><path d='M13.8 1.8L13.9 5.3L10.4 5.5'/>") \
    X("paperplane", S, "<path d='M2.5 9.5L17.5 2.5L11 17.5L9 11Z M9 11L17.5 2.5'/>")                         \
    X("paperplane.fill", F, "<path d='M2 9.6L18 2L10.8 18L8.9 11.3L14.5 5.5L8.3 10.9Z'/>")                   \
    X("paperclip", S,                                                                                        \
      "<path d='M14.5 9L9 14.5A3.2 3.2 0 0 1 4.5 10L10.5 4A2.2 2.2 0 0 1 13.6 7.1L7.9 12.8A1.1 1.1 0 0 1 "   \
      "6.4 11.3L11.5 6.2'/>")                                                                                \
    X("envelope.badge.shield.half.filled", S,                                                                \
      "<path d='M10.5 15.5H2.5V4.5H17.5V9 M2.5 4.5L10 10L17.5 4.5'/><path d='M15 11L18.5 12.3V14.6Q18.5 "    \
      "17.2 15 18.5Q11.5 17.2 11.5 14.6V12.3Z'/>")                                                           \
    X("arrow.up.forward.square", S,                                                                          \
      "<rect x='2.5' y='2.5' width='15' height='15' rx='3'/><path d='M7.5 12.5L13 7M8.5 7H13V11.5'/>")       \
    X("square.and.arrow.up", S, "<path d='M7 7.5H5V17.5H15V7.5H13 M10 12V2 M6.8 5.2L10 2L13.2 5.2'/>")       \
    X("list.bullet.rectangle.fill", F,                                                                       \
      "<path fill-rule='evenodd' d='M4.5 2.5H15.5Q18 2.5 18 5V15Q18 17.5 15.5 17.5H4.5Q2 17.5 2 15V5Q2 2.5 " \
      "4.5 2.5Z M5 6.2h1.6v1.6H5Z M8.4 6.3h6.6v1.4H8.4Z M5 9.2h1.6v1.6H5Z M8.4 9.3h6.6v1.4H8.4Z M5 "         \
      "12.2h1.6v1.6H5Z M8.4 12.3h6.6v1.4H8.4Z'/>")

// Opening for filled symbols: every element inherits a black fill and no stroke. An element that
// needs a line in a filled symbol must therefore bring its own stroke attributes, as the legs of
// "ant.fill" do, and usually fill='none' with them. The teeth of "gearshape.fill" are such a
// stroke: a circle of radius 7.6 is about 47.75 units round, and one dash with its gap takes 2.6 +
// 3.37 = 5.97, which gives eight teeth. Changing the radius or the dashes alone would leave a
// broken tooth where the circle closes.
constexpr const char* kFilledOpen = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20'><g "
                                    "fill='#000'>";
constexpr const char* kStrokedOpen =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 20'><g fill='none' stroke='#000' "
    "stroke-width='1.7' stroke-linecap='round' stroke-linejoin='round'>";
// Closes the group and then the root, in that order, for both openings. Each opening must leave
// exactly these two elements open; one that nested another group would need its own ending, or the
// document would no longer be well-formed XML and would not load.
constexpr const char* kClose = "</g></svg>";
// The list above is only macro text, so the kind letters in it mean nothing until the list is
// expanded into kIcons. These two constants must therefore be declared before that array. They are
// plain bools because the letter lands directly in the `filled` member of a row.
constexpr bool F = true;
// With this value a list entry such as X("minus", S, ...) becomes a row whose `filled` is false,
// and table() then picks the stroked opening for it. A third kind would need more than another
// constant: the member's type and the two-way choice in table() would have to change with it.
constexpr bool S = false;

// One symbol as the list states it, before it is made into a document. The members are filled by
// position from {name, kind, drawing}, so their order must match the row macro below. The struct
// holds only pointers to string literals and a bool, which lets the whole array be a compile-time
// constant; nothing here owns or frees the text, and the literals live as long as the program.
struct IconRow {
    // The exact key that callers pass, compared case by case with its dots as part of it: "folder"
    // and "folder.fill" are two unrelated entries, and neither is a fallback for the other. It is
    // read as Latin-1 when the hash is made, so a name must not contain characters beyond that
    // set.
    const char* name;
    // Decides the look alone; the name is not consulted. "folder" and "folder.fill" have the same
    // path and differ only here, one drawn as an outline and the other as a solid shape. The
    // ending of a name is no guide either: "curlybraces.square.fill" is stroked, while "star" and
    // "gear" are filled.
    bool filled;
    // SVG elements without a root, written with single quotes so that the C++ literal needs no
    // escapes. A hole needs fill-rule='evenodd' on the path itself, because neither opening sets
    // it: in "pause.circle.fill" the point (8, 10) is inside both the disc and the left bar, an
    // even count, and stays empty. Full circles inside a path end 0.001 beside their start, as in
    // 10 to 10.001, because SVG drops an arc whose two ends coincide; Z closes the tiny gap.
    const char* drawing;
};

// Each list entry expands to one brace initialiser with its trailing comma, so X("minus", S,
// "<path d='M4 10H16'/>") becomes {"minus", false, "<path d='M4 10H16'/>"}, and adding a symbol
// means editing the list alone. The backslashes join the list into one logical line, which is why
// comments inside it must be block comments: a // would swallow every entry after it. The order of
// entries has no effect on lookups, since the rows are only read to fill a hash.
constexpr IconRow kIcons[] = {
#define TOLVARINE_ICON_ROW(name, kind, drawing) {name, kind, drawing},
    TOLVARINE_ICONS(TOLVARINE_ICON_ROW)
#undef TOLVARINE_ICON_ROW
};

// Gives the name-to-document hash that has() and drawSymbol() search. It returns a reference to
// one object that is never changed after it is built, so iterators taken from it stay valid and
// two calls can be combined in one comparison, as drawSymbol() does with find() and end().
// Returning a copy would lose that guarantee.
const QHash<QString, QByteArray>& table() {
    // A function-local static is built on the first call, not at program start, and the language
    // makes concurrent first calls wait for the one that builds it. The lambda is called on the
    // spot so that the hash can be filled in a loop and still be const afterwards.
    static const QHash<QString, QByteArray> documents = [] {
        // The values are QByteArray and not QString on purpose: QSvgRenderer takes a byte array as
        // the document itself, but a QString as the name of a file to open. Changing the value
        // type would still compile in drawSymbol() and would then look for files named after SVG
        // text.
        QHash<QString, QByteArray> made;
        // Joins three pieces per row. For "minus" these are the stroked opening, <path d='M4
        // 10H16'/> and the closing tags, which together make a complete document. The opening is
        // wrapped in a QByteArray first because two plain char pointers cannot be added; from
        // there on each + appends text. insert() replaces the value of a key that is already
        // present, so if two rows shared a name the later one would win without any notice. Names
        // in the list therefore have to be unique.
        for (const IconRow& row : kIcons)
            made.insert(QString::fromLatin1(row.name),
                        QByteArray(row.filled ? kFilledOpen : kStrokedOpen) + row.drawing + kClose);
        // The finished hash becomes the static object itself, without the entries being copied one
        // by one. From here on it is reachable only as const, so a symbol cannot be added while
        // the program runs.
        return made;
    }();
    // From the second call on, this is all the function does, apart from the check that the static
    // is already built. That makes it cheap enough to call twice in drawSymbol().
    return documents;
}

} // namespace

// Tells whether a name has a drawing, which the result of pixmap() or icon() cannot show: both
// return a valid but fully transparent picture for an unknown name, so testing them for null finds
// nothing. Callers that want a substitute symbol have to ask here first.
bool has(QStringView name) {
    // The keys are QString, so the view is copied into one for the search. The match is exact:
    // "Trash" does not find "trash". Only the hash is searched, and no SVG is parsed, so a true
    // answer means that the name is listed and not that its drawing has been tried.
    return table().contains(name.toString());
}

namespace {

// Renders one symbol afresh, in two passes: the SVG in black to obtain its shape, then the colour
// through that shape. `pixelSize` is the side in logical units, and the ratio says how many device
// pixels each of them takes. The result depends on these four arguments and the fixed table alone,
// which is what allows pixmap() to cache it under a key made of them. Each call parses the
// document again, so callers should go through pixmap().
QPixmap drawSymbol(QStringView name, const QColor& color, int pixelSize, qreal devicePixelRatio) {
    // Device pixels per side: 16 at a ratio of 2.0 gives 32, and 15 at 1.5 gives 22.5, which
    // rounds to 23. The lower bound of 1 matters because a QPixmap of size 0 is null and a painter
    // cannot be opened on it; a size of 0 still yields a one-pixel picture.
    int side = qMax(1, qRound(pixelSize * devicePixelRatio));
    // Sized in device pixels, as the ratio is not yet known to the pixmap. The picture is always
    // square, like the grid the symbols are drawn on, so the later rendering scales both
    // directions by the same factor.
    QPixmap picture(side, side);
    // A new pixmap has undefined contents, so it must be cleared before anything is painted.
    // Clearing it to transparent also gives it the alpha channel that the second pass relies on:
    // filled with an opaque colour instead, every pixel would count as covered and the result
    // would be a plain square of `color`.
    picture.fill(Qt::transparent);
    // Must come before the painter is opened, because the painter takes its scale from the device
    // at that moment. Afterwards all coordinates are logical: with 32 device pixels and a ratio of
    // 2.0, a rectangle of 16 by 16 covers the whole picture. The ratio also travels with the
    // pixmap, so that it is later shown at 16 units and not at 32.
    picture.setDevicePixelRatio(devicePixelRatio);
    // Looks the document up once and keeps the iterator, so that the same search serves both the
    // test and the read. Comparing `found` with the end() of another table() call is valid only
    // because both calls return the same hash.
    auto found = table().find(name.toString());
    // An unknown name leaves with the cleared picture, already at its full size and ratio, so a
    // row that shows it keeps its place and simply has no symbol. Nothing is logged. The return
    // has to stand before found.value(), which must not be read from the end iterator.
    if (found == table().end()) return picture;
    // Parses the document from memory. This happens only when pixmap() found nothing in its cache,
    // and the renderer is thrown away at the end of the call, so the same symbol in a second
    // colour is parsed again.
    QSvgRenderer renderer(found.value());
    // Opened only once the name is known to exist and the picture is cleared and has its ratio.
    // The same painter serves both passes, which is why its composition mode is changed between
    // them.
    QPainter painter(&picture);
    // Asks for smooth edges. A pixel that a shape covers by half then gets an alpha of about one
    // half, and the colour pass carries that over, so slanted and round edges stay soft in the
    // final colour as well.
    painter.setRenderHint(QPainter::Antialiasing);
    // The explicit rectangle maps the 20 by 20 grid onto the logical size. At a `pixelSize` of 16
    // the factor is 16 / 20 = 0.8: the centre (10, 10) lands on (8, 8), and a stroke of 1.7 units
    // becomes 1.36 wide, or 2.72 device pixels at a ratio of 2.0. Small sizes therefore get
    // thinner lines, since the stroke width is not corrected for size.
    renderer.render(&painter, QRectF(0, 0, pixelSize, pixelSize));
    // The drawing is black; keep its coverage and paint the colour through it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // Each pixel takes the RGB of `color`, and its alpha becomes the colour's alpha times the
    // alpha already there. With an opaque colour a fully covered pixel gets 1.0 and the
    // half-transparent stroke of "shadow" its 0.55; at an alpha of 0.35 a half-covered edge gets
    // 0.175. The drawing's own colours are lost, so a hole cannot be made by painting white on
    // black: white is coverage too. The rectangle must match the one rendered into, since pixels
    // outside it would stay black.
    painter.fillRect(QRectF(0, 0, pixelSize, pixelSize), color);
    // What leaves here has its own alpha and can be painted on any background. It is not stored
    // here; pixmap() does that.
    return picture;
}

} // namespace

// Returns the symbol in one colour, size and ratio, from Qt's application-wide cache when it is
// there. The key must name everything drawSymbol() depends on, so a new drawing parameter has to
// be added to it, or callers would receive each other's pictures. "trash" in opaque #336699 at 16
// and 2.0 gives "symbol:trash:ff336699:16:2". The prefix keeps these entries apart from other
// users of the cache. The colour enters with eight bits per channel, so colours that differ by
// less share one picture. Like other QPixmap work, this belongs on the GUI thread.
QPixmap pixmap(QStringView name, const QColor& color, int pixelSize, qreal devicePixelRatio) {
    // Panels build their rows again after every edit, each row with its symbol: a symbol is drawn from
    // its SVG once per colour and size, then taken from the cache.
    const QString key = QStringLiteral("symbol:%1:%2:%3:%4")
                            .arg(name)
                            .arg(color.rgba(), 0, 16)
                            .arg(pixelSize)
                            .arg(devicePixelRatio);
    // Starts out null and is filled by find() on a hit. On a miss it is assigned from drawSymbol()
    // below, so the function never returns it null.
    QPixmap picture;
    // A hit costs building the key and one lookup, with no SVG parsing. The returned pixmap shares
    // its pixels with the cached one, which makes the copy cheap; a caller that paints on it gets
    // its own copy first, so the cached symbol does not change.
    if (QPixmapCache::find(key, &picture)) return picture;
    // Reached the first time a combination is asked for, and again whenever the cache has dropped
    // the entry to stay within its size limit. Unknown names come this way too, and their
    // transparent picture is cached like any other, so a repeated request for a missing symbol is
    // just as cheap.
    picture = drawSymbol(name, color, pixelSize, devicePixelRatio);
    // The result of insert() is not needed: if the cache does not accept the picture, the caller
    // still gets it below, and the next request merely draws it again. Nothing may therefore
    // depend on an entry being present later; the cache affects speed and not what is shown.
    QPixmapCache::insert(key, picture);
    // The same picture that was just stored, sharing its pixels with the cache entry. On this path
    // and on a hit alike, the caller receives a value that it owns and that stays valid when the
    // cache later drops its entry.
    return picture;
}

// Builds an icon with four pictures: normal and disabled, each at two ratios. The colour is fixed
// at this point, so after a change of palette or theme the icon must be made again; it does not
// follow the widget it is set on. An unknown name gives an icon that is not null but shows
// nothing.
QIcon icon(QStringView name, const QColor& color, int pixelSize) {
    QIcon made;
    // One picture for ordinary screens and one for screens with double density. For a `pixelSize`
    // of 16 they measure 16 and 32 device pixels and both stand for 16 logical units. QIcon
    // chooses among them when it is painted, so the icon can move between screens without being
    // rebuilt; other ratios have to be served from these two.
    for (qreal ratio : {1.0, 2.0}) {
        // Added for the normal mode and, by default, for the "off" state. QIcon falls back to it
        // for the modes that get no picture here, such as active and selected, so hovering over or
        // selecting an item does not change its symbol.
        made.addPixmap(pixmap(name, color, pixelSize, ratio), QIcon::Normal);
        // Works on a copy because `color` is const and the second round of the loop needs the
        // original again. Dimming the parameter itself would also make the normal picture of the
        // 2.0 round faint.
        QColor faded = color;
        // Scales the alpha and leaves the hue alone. It multiplies instead of setting a fixed
        // value, so that a colour that is already translucent becomes fainter still: an opaque
        // colour goes to 0.35, one at 0.5 goes to 0.175. With a plain 0.35 the second would lose
        // far less and its two modes would be hard to tell apart.
        faded.setAlphaF(color.alphaF() * 0.35f);
        // Without a picture for the disabled mode, Qt would derive one from the normal picture in
        // the manner of the current style; this one keeps the symbol's own colour and only fades
        // it. The fading changes the cache key, from ff336699 to 59336699 for the opaque example,
        // so the two modes never share a cache entry.
        made.addPixmap(pixmap(name, faded, pixelSize, ratio), QIcon::Disabled);
    }
    // The icon keeps its own references to the four pictures, so it remains complete when the
    // pixmap cache later drops them. The QIcon itself is not cached: each call assembles a new
    // one, though usually from cached pictures.
    return made;
}

} // namespace tolvarine::icons
