#pragma once
// Every standard-library module in the fixed registration order (Core first, Markdown last), each marked
// with where its code lives:
//   BOUND(Name): linked into every host and bound when a run starts (no Qt, no large library);
//   PLUGIN(Name): in the module plugin as well; the headless host loads that plugin, and with it Qt Gui
//   and the modules' libraries, only when a program first calls one of these modules (src/stdlib/lazy).
// Each entry stands for the function registerNameModule and the global name Name that it binds. A new
// module joins this list where it belongs in the order, as PLUGIN when it needs Qt Gui, the session bus
// or a library that costs time to load.
#define TOLVARINE_STANDARD_MODULES(BOUND, PLUGIN)                                                           \
    BOUND(Core)           /*  1 Core: Print, TypeOf, Array, IsNil, Core */                                   \
    BOUND(FileAndFolder)  /*  2 */                                                                           \
    BOUND(Math)           /*  3 */                                                                           \
    BOUND(System)         /*  4 */                                                                           \
    BOUND(Database)       /*  5 */                                                                           \
    BOUND(JSON)           /*  6 */                                                                           \
    BOUND(Network)        /*  7 */                                                                           \
    BOUND(RegEx)          /*  8 */                                                                           \
    BOUND(Console)        /*  9 */                                                                           \
    PLUGIN(Form)          /* 10 */                                                                           \
    BOUND(DateAndTime)    /* 11 */                                                                           \
    BOUND(Color)          /* 12 */                                                                           \
    PLUGIN(Graphics)      /* 13 */                                                                           \
    BOUND(Crypto)         /* 14 */                                                                           \
    PLUGIN(AI)            /* 15 */                                                                           \
    BOUND(XML)            /* 16 */                                                                           \
    PLUGIN(Audio)         /* 17 */                                                                           \
    BOUND(Compression)    /* 18 */                                                                           \
    BOUND(Speech)         /* 19 */                                                                           \
    PLUGIN(Clipboard)     /* 20 */                                                                           \
    PLUGIN(Notification)  /* 21 */                                                                           \
    BOUND(Shell)          /* 22 */                                                                           \
    BOUND(Storage)        /* 23 */                                                                           \
    PLUGIN(QRCode)        /* 24 */                                                                           \
    BOUND(CSV)            /* 25 */                                                                           \
    PLUGIN(PDF)           /* 26 */                                                                           \
    PLUGIN(Synth)         /* 27 */                                                                           \
    PLUGIN(Chart)         /* 28 */                                                                           \
    PLUGIN(Translate)     /* 29 */                                                                           \
    BOUND(Encoding)       /* 30 */                                                                           \
    PLUGIN(Screen)        /* 31 */                                                                           \
    PLUGIN(Location)      /* 32 */                                                                           \
    BOUND(Email)          /* 33 */                                                                           \
    PLUGIN(Calendar)      /* 34 */                                                                           \
    PLUGIN(Contacts)      /* 35 */                                                                           \
    PLUGIN(Hardware)      /* 36 */                                                                           \
    PLUGIN(Bluetooth)     /* 37 */                                                                           \
    PLUGIN(Markdown)      /* 38 */

namespace tolvarine {

class Interpreter;

#define TOLVARINE_DECLARE_MODULE(name) void register##name##Module(Interpreter& interpreter);
TOLVARINE_STANDARD_MODULES(TOLVARINE_DECLARE_MODULE, TOLVARINE_DECLARE_MODULE)
#undef TOLVARINE_DECLARE_MODULE

} // namespace tolvarine
