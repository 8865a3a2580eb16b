#pragma once
// The application's document controller as it is made: the document
// controller plus what concerns the tabs at the screen edges. It holds
// the tab size (the scale of every tab theme) and the automatic hiding of
// closed tabs; creating notes from the edge strips comes with the strips.
#include "notes/KXDocumentController.h"

class KXEdgeDocumentController : public KXDocumentController {
    Q_OBJECT
public:
    static constexpr double kHideDelay = 4.0;

    explicit KXEdgeDocumentController(QObject* parent = nullptr);

    // The controller's creation, then the tabs are shown.
    bool init() override;

    // Stores the size (percent), gives every registry theme and every
    // document's own theme the scale size x 0.008 + 0.2, then unhides.
    void setHeaderSize(double size) override;
    static double themeScaleForHeaderSize(double size) { return size * 0.008 + 0.2; }

    // Shows every tab again; with "KXAutoHide" on, closed tabs hide again
    // 4.0 seconds later.
    void unhideDocuments();
    // Hides the tabs of closed items.
    void hideDocuments();
    bool isHideTimerActive() const { return hideTimer_.isActive(); }

private:
    platform::Timer hideTimer_;
};
