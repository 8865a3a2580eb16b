#pragma once
// What a document and the document controller ask of the window controller
// of one docked item. The docked window controller (the tab, content and
// animation windows) implements it, and the note and folder controllers
// derive from that. Documents hold their controller only through this
// interface, so the document classes do not depend on the window classes and
// tests use a recording stand-in.
//
// The concrete controller is made by a factory service that the application
// installs in the notes layer; it receives the document and is owned by it.
// A note controller keeps its text view read-only while the note's text could
// not be read. Main thread only.
#include <QColor>
#include <QObject>

class DockedDocument;
class QTextDocument;

class DocumentWindowController {
public:
    virtual ~DocumentWindowController() = default;

    // The document this controller shows (never null while it lives). A
    // controller of a layer that knows the document's own class may answer
    // that class (a covariant override).
    virtual DockedDocument* document() const = 0;

    // Opens the item (the expand animation); sender may be null.
    virtual void expand(QObject* sender) = 0;
    // Opens the item without making its window the key window.
    virtual void expandWithoutMakingKeyWindow(bool withoutKey) = 0;
    // Closes the open item back onto its edge and refreshes its tab.
    virtual void collapeWithRefreshing() = 0;
    // Closes every window of the item (tab, content, animation); sender may be null.
    virtual void close(QObject* sender) = 0;
    // Slides the closed tab off its edge, or back onto it.
    virtual void hide(QObject* sender) = 0;
    virtual void unhide(QObject* sender) = 0;

    // The tab size changed: lay the tab out and draw it again.
    virtual void scaleChanged() = 0;
    // Lays the windows out again from the model.
    virtual void updateLayout() = 0;
    // Redraws the tab from the model (its theme and title), e.g. after a
    // revert or a rename.
    virtual void updateHeaderWindow() = 0;
    // Raises the tab for a moment, then back to its level. Base: nothing.
    virtual void orderFront() {}
    // The tab window's level and collection behaviour from the settings. Base: nothing.
    virtual void updateWindowLevel() {}
    // The model's theme changed: draw the tab again. Base: nothing.
    virtual void themeDidChange() {}
    // Folder controllers: refresh the folder's item view. Others: nothing.
    virtual void updateCollectionView() {}

    // Note controllers: applies the note colour (invalid: none) to the tab,
    // text view and scrollers. Others: nothing.
    virtual void setBackgroundColor(const QColor& /*color*/) {}
    // Note controllers: the text storage of the loaded text view (the live
    // text of the open note), or null when no text view is loaded.
    virtual QTextDocument* textStorage() const { return nullptr; }
    // Note controllers with a loaded text view: replaces the whole text of the
    // storage with the text (after a revert; pictures stay plain attachments).
    // The document's isTextReadOnly() may have changed with it.
    virtual void setText(const QTextDocument& /*text*/) {}
    // Note controllers with a loaded text view: scrolls the range (UTF-16
    // positions in the text) into view and shows the find indicator on it.
    virtual void showFindIndicatorForRange(int /*location*/, int /*length*/) {}

    // The save hook: saves the document through the document controller when
    // the model is dirty.
    virtual void save() = 0;
};
