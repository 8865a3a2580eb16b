#pragma once
// Window controllers on the manual clock over documents of their own, and the
// pointer moves of the motion tests: press and drag a tab.
#include "docked/DockedTestSupport.h"

#include "docked/KXWindowController.h"
#include "fixtures/notes/NoteServiceFakes.h"
#include "notes/KXDocument.h"

#include <QLabel>
#include <memory>

namespace docked_test {

class NoteController : public KXWindowController {
public:
    using KXWindowController::KXWindowController;
    void loadNib() override {
        auto* label = new QLabel(QStringLiteral("a note"));
        label->setAutoFillBackground(true);
        setContentView(label);
    }
};

// A window controller of the given kind over a document of its own, on the
// manual clock; saving goes to a counter and succeeds unless a test says not.
template <class Controller>
class WindowControllerFixture : public DockedTest {
protected:
    void TearDown() override {
        controller_.reset();
        document_.reset();
        DockedTest::TearDown();
    }
    platform::ManualScheduler& clock() { return clock_.get(); }

    Controller* make(Point location, bool expanded = false, Size windowSize = {310, 410}, quint64 screen = 0) {
        document_ = std::make_unique<KXDocument>();
        auto m = modelAt(location, windowSize, screen);
        m->setExpanded(expanded);
        if (expanded) m->setHeaderPosition(m->headerPositionFromHeaderOrigin(m->expandedHeaderOrigin()));
        document_->setModel(std::move(m));
        if (!fileType_.isEmpty()) document_->setFileType(fileType_);
        controller_ = KXWindowController::create<Controller>(document_.get());
        return controller_.get();
    }
    DataModel* model() { return document_->model(); }
    // Opening and closing are animated (duration 0 here): the animation ends
    // from the event loop and the real windows return 0.15 seconds later.
    void finishAnimation() {
        clock().runPending();
        clock().advance(0.15);
    }

    int saves_ = 0;
    bool saveSucceeds_ = true;
    // Saving goes to the counter.
    platform::ScopedFake<DocumentSaver, note_fakes::SavingDocuments> saver_{[this](KXDocument* d) {
        ++saves_;
        if (saveSucceeds_) d->model()->setDirty(false);
    }};
    std::unique_ptr<KXDocument> document_;
    std::unique_ptr<Controller> controller_;
    QString fileType_;
};

class MotionTest : public WindowControllerFixture<NoteController> {
protected:
    void SetUp() override {
        WindowControllerFixture::SetUp();
        settings::store().setBool(true, QLatin1String(Settings::KXFoldingEffect));
        fileType_ = kRTFDocumentType;
    }
    Point tabCentre() {
        const Rect f = controller_->headerWindow()->frame();
        return {f.midX(), f.midY()};
    }
    // Press on the tab, move the pointer by `by` in one drag step `seconds`
    // later, and leave the button down.
    MovableView* pressAndDrag(Point by, double seconds = 0.25) {
        MovableView* tab = controller_->headerWindow()->movableView();
        const Point start = tabCentre();
        setMouse(start);
        press(tab);
        clock().advance(seconds);
        setMouse({start.x + by.x, start.y + by.y});
        drag(tab);
        return tab;
    }
};

} // namespace docked_test
