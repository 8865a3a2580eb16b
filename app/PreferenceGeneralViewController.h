#pragma once
// The General pane of the preferences: how tabs sit on the screen (float on
// top, edges below the top panel, all workspaces, the workspace overview,
// auto-hide), the small tray icon, launch at login, the two animation
// durations (a slider popover) and the per-screen edge choosers. Each control
// writes its setting at once and the running program follows it.
#include "app/SliderViewController.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class EdgeChooser;
class QCheckBox;
class QPushButton;

class PreferenceGeneralViewController : public QWidget {
    Q_OBJECT
public:
    explicit PreferenceGeneralViewController(QWidget* parent = nullptr);
    ~PreferenceGeneralViewController() override;

    // The bound values: each getter reads the settings afresh.
    bool floatOnTop() const;
    void setFloatOnTop(bool on);
    // On whenever floating on top is off.
    bool edgeBelowMenuBar() const;
    void setEdgeBelowMenuBar(bool on);
    bool miniMenuIcon() const;
    void setMiniMenuIcon(bool on);
    bool autoHide() const;
    void setAutoHide(bool on);
    bool canJoinAllSpaces() const;
    void setCanJoinAllSpaces(bool on);
    bool showInMissionControl() const;
    void setShowInMissionControl(bool on);
    bool launchOnStartup() const;
    void setLaunchOnStartup(bool on);

    // One chooser per screen, each starting from its stored mask.
    void editEdges();
    // A chooser ended: its mask is stored, every other chooser ends too, and
    // the edge strips are rebuilt.
    void edgeClickSettingViewControllerDidEnd(EdgeChooser* chooser);
    std::size_t openEdgeChooserCount() const { return edgeClickSettingViewControllers_.size(); }

    // The popover of the tab hide and unhide duration (tag 0) and of the
    // opening and closing duration (tag 1), beside the sender.
    void autoHideSpeed(QWidget* sender);
    void foldingAnimationSpeed(QWidget* sender);
    void sliderViewControllerDidChange(SliderViewController* slider, double value);
    // The popover's slider; null when no popover shows it.
    SliderViewController* popoverSlider() const { return popoverSlider_; }

    // Every control shows the settings as they are now.
    void refresh();

private:
    void showSliderPopover(QWidget* sender, long tag, const char* key);

    QPointer<SliderViewController> popoverSlider_;
    std::vector<std::unique_ptr<EdgeChooser>> edgeClickSettingViewControllers_;
    std::vector<std::unique_ptr<EdgeChooser>> endedChoosers_;
    int endingDepth_ = 0;

    QCheckBox* floatOnTopBox_ = nullptr;
    QCheckBox* edgeBelowMenuBarBox_ = nullptr;
    QCheckBox* miniMenuIconBox_ = nullptr;
    QCheckBox* autoHideBox_ = nullptr;
    QCheckBox* canJoinAllSpacesBox_ = nullptr;
    QCheckBox* showInMissionControlBox_ = nullptr;
    QCheckBox* launchOnStartupBox_ = nullptr;
};
