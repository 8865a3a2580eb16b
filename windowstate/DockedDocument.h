#pragma once
// What the docked windows ask of the document of one docked item. The
// document class of the notes layer implements it; the window controller
// (docked/) holds its document through this face, so the window classes need
// no note or folder class.
//
// Threading: main thread only.
#include "platform/documents/Document.h"

class DataModel;

class DockedDocument : public platform::Document {
    Q_OBJECT
public:
    using platform::Document::Document;

    // The item's window state; null until the document has been read.
    virtual DataModel* model() const = 0;
    // Whether a save is due: the model is dirty and the file may be written
    // (never for a file that could not be read, nor once on its way to the trash).
    virtual bool needsSave() const = 0;
    // The item goes to the trash once the save already asked for has
    // completed: from then on no save is taken.
    virtual void prepareForTrash() = 0;
};
