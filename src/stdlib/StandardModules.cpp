#include "stdlib/StandardModules.h"

#include "language/Interpreter.h"

namespace tolvarine {

// Registration functions, declared here so that this table is the only place that knows them all.
void registerCoreModule(Interpreter& interpreter);
void registerConsoleModule(Interpreter& interpreter);
void registerMathModule(Interpreter& interpreter);
void registerJSONModule(Interpreter& interpreter);
void registerDateAndTimeModule(Interpreter& interpreter);
void registerColorModule(Interpreter& interpreter);
void registerCSVModule(Interpreter& interpreter);
void registerEncodingModule(Interpreter& interpreter);
void registerDatabaseModule(Interpreter& interpreter);
void registerCryptoModule(Interpreter& interpreter);
void registerCompressionModule(Interpreter& interpreter);
void registerStorageModule(Interpreter& interpreter);
void registerRegExModule(Interpreter& interpreter);
void registerFileAndFolderModule(Interpreter& interpreter);
void registerXMLModule(Interpreter& interpreter);
void registerSystemModule(Interpreter& interpreter);
void registerShellModule(Interpreter& interpreter);
void registerSpeechModule(Interpreter& interpreter);
void registerClipboardModule(Interpreter& interpreter);
void registerNotificationModule(Interpreter& interpreter);
void registerQRCodeModule(Interpreter& interpreter);
void registerTranslateModule(Interpreter& interpreter);
void registerHardwareModule(Interpreter& interpreter);
void registerNetworkModule(Interpreter& interpreter);
void registerAIModule(Interpreter& interpreter);
void registerGraphicsModule(Interpreter& interpreter);
void registerMarkdownModule(Interpreter& interpreter);
void registerChartModule(Interpreter& interpreter);
void registerSynthModule(Interpreter& interpreter);
void registerScreenModule(Interpreter& interpreter);
void registerPDFModule(Interpreter& interpreter);
void registerAudioModule(Interpreter& interpreter);
void registerCalendarModule(Interpreter& interpreter);
void registerLocationModule(Interpreter& interpreter);
void registerBluetoothModule(Interpreter& interpreter);
void registerContactsModule(Interpreter& interpreter);
void registerFormModule(Interpreter& interpreter);

void registerStandardModules(Interpreter& interpreter) {
    // The fixed order. A module joins this list when it is built; positions not built yet are absent.
    registerCoreModule(interpreter);          //  1 Core: Print, TypeOf, Array, IsNil, Core
    registerFileAndFolderModule(interpreter); //  2 FileAndFolder
    registerMathModule(interpreter);          //  3 Math
    registerSystemModule(interpreter);        //  4 System
    registerDatabaseModule(interpreter);      //  5 Database
    registerJSONModule(interpreter);          //  6 JSON
    registerNetworkModule(interpreter);       //  7 Network
    registerRegExModule(interpreter);         //  8 RegEx
    registerConsoleModule(interpreter);       //  9 Console
    registerFormModule(interpreter);          // 10 Form
    registerDateAndTimeModule(interpreter);   // 11 DateAndTime
    registerColorModule(interpreter);         // 12 Color
    registerGraphicsModule(interpreter);      // 13 Graphics
    registerCryptoModule(interpreter);        // 14 Crypto
    registerAIModule(interpreter);            // 15 AI
    registerXMLModule(interpreter);           // 16 XML
    registerAudioModule(interpreter);         // 17 Audio
    registerCompressionModule(interpreter);   // 18 Compression
    registerSpeechModule(interpreter);        // 19 Speech
    registerClipboardModule(interpreter);     // 20 Clipboard
    registerNotificationModule(interpreter);  // 21 Notification
    registerShellModule(interpreter);         // 22 Shell
    registerStorageModule(interpreter);       // 23 Storage
    registerQRCodeModule(interpreter);        // 24 QRCode
    registerCSVModule(interpreter);           // 25 CSV
    registerPDFModule(interpreter);           // 26 PDF
    registerSynthModule(interpreter);         // 27 Synth
    registerChartModule(interpreter);         // 28 Chart
    registerTranslateModule(interpreter);     // 29 Translate
    registerEncodingModule(interpreter);      // 30 Encoding
    registerScreenModule(interpreter);        // 31 Screen
    registerLocationModule(interpreter);      // 32 Location
                                              // 33 Email
    registerCalendarModule(interpreter);      // 34 Calendar
    registerContactsModule(interpreter);      // 35 Contacts
    registerHardwareModule(interpreter);      // 36 Hardware
    registerBluetoothModule(interpreter);     // 37 Bluetooth
    registerMarkdownModule(interpreter);      // 38 Markdown
}

} // namespace tolvarine
