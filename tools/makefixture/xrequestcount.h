#pragma once
// The counts xrequestcount (preloaded into a program) keeps of the X
// requests the program sends, in a shared file that xstartup reads.
#include <cstdint>

enum XRequestKind {
    kXRequestCreate,    // CreateWindow
    kXRequestProperty,  // ChangeProperty, DeleteProperty, ChangeWindowAttributes
    kXRequestShape,     // the SHAPE extension
    kXRequestMap,       // MapWindow, UnmapWindow
    kXRequestConfigure, // ConfigureWindow: moves, sizes, stacking
    kXRequestPaint,     // PutImage, CopyArea, pixmaps, GCs, MIT-SHM, RENDER
    kXRequestSendEvent, // SendEvent (client messages to the window manager)
    kXRequestOther,
    kXRequestKinds
};

inline const char* const kXRequestKindNames[kXRequestKinds] = {"create",    "property", "shape",     "map",
                                                               "configure", "paint",    "sendevent", "other"};

struct XRequestCounts {
    uint64_t total;
    uint64_t byKind[kXRequestKinds];
};
