#pragma once
// The application's document controller as it is made: the document
// controller plus what concerns the tabs at the screen edges. It makes a
// note or a docked folder where the user clicked or dropped onto an edge
// strip (or pressed the new-note shortcut), holds the tab size (the scale of
// every tab theme), hides closed tabs automatically, brings all tabs to the
// front, applies the window-level settings and switches folder tabs between
// the normal and the mini folder theme.
//
// New files are named by their creation time ("YYYYMMdd-HHmm", the year
// being the week-based one) and created exclusively: a name that is taken
// gets "-2", "-3"..., and no file is ever replaced.
//
// Main thread only.
#include "notes/KXDocumentController.h"
#include "notes/KXEdgeClickManager.h"
#include "platform/Service.h"

#include <QDateTime>
#include <QVariant>

class QMenu;
class Theme;

// The notices a user can turn off for good ("do not show this again"): a
// process-wide service that the application installs (its preferences' alert
// panel). The process's own one only logs the message.
class OneTimeAlerts {
    QUIVER_SERVICE(OneTimeAlerts)
public:
    virtual ~OneTimeAlerts() = default;
    // Shows the message unless the setting of the key says not to.
    virtual void showAlertWithMessgae(const QString& message, const QString& key) = 0;
};

class KXEdgeDocumentController : public KXDocumentController, public KXEdgeClickManagerDelegate {
    Q_OBJECT
public:
    static constexpr double kHideDelay = 4.0;

    explicit KXEdgeDocumentController(QObject* parent = nullptr);
    ~KXEdgeDocumentController() override;

    // The shared document controller when it is an edge one, else null.
    static KXEdgeDocumentController* shared() {
        return qobject_cast<KXEdgeDocumentController*>(sharedDocumentController());
    }

    // The controller's creation, then it becomes the delegate of the shared
    // edge-click manager (whose first use builds the strips) and the tabs
    // are shown.
    bool init() override;

    // The scheduler's date and time in the user's locale, calendar and time
    // zone as "YYYYMMdd-HHmm" (week-based year, hour 00 to 23).
    static QString nowString();
    // The same for a date in the named ICU locale ("en_US"; empty: the user's).
    static QString dateString(const QDateTime& date, const QString& locale = {});

    // Makes a note or a docked folder at the pointer on the edge (0 bottom,
    // 1 top, 2 left, 3 right) and opens it. contents: null (an empty note), a
    // QString (a note of that text in the default font and colour), a
    // QTextDocument* (a note of that rich text; a package when it holds
    // pictures) or a QStringList of folder paths (a folder record of the
    // last one). The new item's theme is a copy of the theme.
    void edgeClickedOn(long anchor, const QVariant& contents, const Theme* theme) override;
    // Where the tab of an item made at the pointer goes first, for the
    // content size and tab height (other anchors: nullopt, the default stays).
    static std::optional<platform::Point> headerPositionForAnchor(long anchor, platform::Point mouse,
                                                                  platform::Size contentSize, double headerHeight);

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
    // unhideDocuments, then every tab is raised for a moment.
    void orderFrontDocuments();
    // Every tab takes its level and collection behaviour from the settings again.
    void updateWindowLevel();
    // Folder tabs take the mini folder theme (or the normal one), keeping
    // their scale, title and userInfo; every folder tab is drawn again.
    void toggleMiniTheme(bool mini);
    // The tab menu of the document's item (null without one).
    QMenu* contextualMenuForDocument(KXDocument* document);

private:
    void createFolderRecord(DataModel& model, const QString& folder);
    void createNote(DataModel& model, const QVariant& contents);

    platform::Timer hideTimer_;
    bool isStripsDelegate_ = false;
};
