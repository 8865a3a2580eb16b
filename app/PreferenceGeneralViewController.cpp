/*
 * Builds a page of setting controls and applies each change as it is made. A click on one of the
 * checkboxes kept as members runs the matching setter, which has the setting stored, puts the
 * boxes in step with it and, where needed, tells the pane hooks or the document controllers. The
 * getters read the settings on each call, so refresh() can redraw those boxes at any moment. Edge
 * choosers end in a chain that stores each mask and reports once at the end, and the two duration
 * buttons share one slider popover told apart by its tag.
 */
#include "app/PreferenceGeneralViewController.h"

#include "app/PaneControls.h"
#include "app/PreferencePaneHooks.h"
#include "app/SliderViewController.h"
#include "settings/Settings.h"
#include "notes/KXEdgeDocumentController.h"
#include "platform/Resources.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
using pane::key;

// Does nothing while there is no shared controller, so the setters that call it still store their
// value then.
void alignAll() {
    if (KXDocumentController* controller = KXDocumentController::shared()) controller->alignAll(nullptr);
}

} // namespace

// Controls are created in the order they appear from top to bottom. The seven boxes kept as
// members must all exist before refresh() runs, since it uses them without a null check.
PreferenceGeneralViewController::PreferenceGeneralViewController(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(6);

    // A checkbox whose toggling goes through the pane's setter.
    auto box = [this, layout](const char* textKey, const char* settingKey,
                              void (PreferenceGeneralViewController::*setter)(bool)) {
        auto* b = new QCheckBox(tr_(QLatin1String(textKey)), this);
        // The setting's key doubles as the widget's object name, so a control can be looked up by
        // the setting it edits.
        b->setObjectName(QLatin1String(settingKey));
        // clicked comes from the user's action and not from setChecked(), so the setters and
        // refresh() can set a box without running its setter again.
        connect(b, &QCheckBox::clicked, this, [this, setter](bool on) { (this->*setter)(on); });
        layout->addWidget(b);
        return b;
    };
    floatOnTopBox_ = box("floatOnTopLabel", Settings::KXFloatOnTop, &PreferenceGeneralViewController::setFloatOnTop);
    edgeBelowMenuBarBox_ = box("edgeBelowMenuBarLabel", Settings::KXEdgeBelowMenuBar,
                               &PreferenceGeneralViewController::setEdgeBelowMenuBar);
    auto* below = pane::label(tr_(QStringLiteral("edgeBelowMenuBarLabelDescription")), this, true);
    below->setContentsMargins(22, 0, 0, 4);
    layout->addWidget(below);
    autoHideBox_ = box("autoHideLabel", Settings::KXAutoHide, &PreferenceGeneralViewController::setAutoHide);
    canJoinAllSpacesBox_ = box("canJoinAllSpacesLabel", Settings::KXCanJoinAllSpaces,
                               &PreferenceGeneralViewController::setCanJoinAllSpaces);
    showInMissionControlBox_ = box("showInMissionControlLabel", Settings::KXShowInMissionControl,
                                   &PreferenceGeneralViewController::setShowInMissionControl);

    // These four boxes have no setter or member here: pane::boundCheckBox is given the key, and
    // refresh() does not touch them.
    auto* expand = pane::boundCheckBox(tr_(QStringLiteral("expandWithMouseOverLabel")), Settings::KXExpandWithMouseOver,
                                       this);
    expand->setToolTip(tr_(QStringLiteral("expandWithMouseTooltip")));
    auto* bubble = pane::boundCheckBox(tr_(QStringLiteral("bubblePreviewLabel")), Settings::KXBubblePreview, this);
    bubble->setToolTip(tr_(QStringLiteral("bubblePreviewTooltip")));
    auto* folding = pane::boundCheckBox(tr_(QStringLiteral("foldingEffectLabel")), Settings::KXFoldingEffect, this);
    folding->setToolTip(tr_(QStringLiteral("foldingEffectTooltip")));
    auto* close = pane::boundCheckBox(tr_(QStringLiteral("closeWhenInactive")), Settings::KXCloseWhenInactive, this);
    for (QCheckBox* b : {expand, bubble, folding, close}) layout->addWidget(b);

    // The two durations, each with its popover button.
    auto* speeds = new QHBoxLayout;
    auto* hideSpeed = new QPushButton(tr_(QStringLiteral("autoHideSpeedButton")), this);
    hideSpeed->setObjectName(key(Settings::KXHideAnimationSpeed));
    auto* foldSpeed = new QPushButton(tr_(QStringLiteral("foldingAnimationSpeedButton")), this);
    foldSpeed->setObjectName(key(Settings::KXFoldAnimationSpeed));
    // The button hands itself over as the sender, which gives the popover the widget it belongs
    // beside.
    connect(hideSpeed, &QPushButton::clicked, this, [this, hideSpeed] { autoHideSpeed(hideSpeed); });
    connect(foldSpeed, &QPushButton::clicked, this, [this, foldSpeed] { foldingAnimationSpeed(foldSpeed); });
    speeds->addWidget(hideSpeed);
    speeds->addWidget(foldSpeed);
    speeds->addStretch(1);
    layout->addSpacing(6);
    layout->addLayout(speeds);

    layout->addSpacing(10);
    miniMenuIconBox_ = box("miniMenuIconLabel", Settings::KXMiniMenuIcon,
                           &PreferenceGeneralViewController::setMiniMenuIcon);
    launchOnStartupBox_ = box("launchOnStartupLabel", Settings::KXLaunchOnStartup,
                              &PreferenceGeneralViewController::setLaunchOnStartup);
    launchOnStartupBox_->setToolTip(tr_(QStringLiteral("launchOnStartupTooltip")));

    layout->addSpacing(10);
    auto* edges = new QHBoxLayout;
    edges->addWidget(pane::label(tr_(QStringLiteral("editScreenEdgeLabel")), this), 1);
    auto* edit = new QPushButton(tr_(QStringLiteral("editLabel")), this);
    edit->setObjectName(QStringLiteral("editEdges"));
    connect(edit, &QPushButton::clicked, this, &PreferenceGeneralViewController::editEdges);
    edges->addWidget(edit);
    layout->addLayout(edges);
    layout->addStretch(1);
    // The boxes start unticked; this gives them their stored state.
    refresh();
}

// Defined here because the header only forward-declares EdgeChooser, and destroying the vectors of
// unique_ptr needs the complete type.
PreferenceGeneralViewController::~PreferenceGeneralViewController() = default;

// Reads settings and writes none: setChecked() does not emit clicked, so no setter runs and no
// window is touched.
void PreferenceGeneralViewController::refresh() {
    floatOnTopBox_->setChecked(floatOnTop());
    edgeBelowMenuBarBox_->setChecked(edgeBelowMenuBar());
    // It says nothing while tabs do not float on top.
    edgeBelowMenuBarBox_->setEnabled(floatOnTop());
    miniMenuIconBox_->setChecked(miniMenuIcon());
    autoHideBox_->setChecked(autoHide());
    canJoinAllSpacesBox_->setChecked(canJoinAllSpaces());
    showInMissionControlBox_->setChecked(showInMissionControl());
    launchOnStartupBox_->setChecked(launchOnStartup());
}

// ---------------------------------------------------------------- the bound values

bool PreferenceGeneralViewController::floatOnTop() const {
    // Any nonzero stored number counts as on.
    return settings::integerValue(key(Settings::KXFloatOnTop)) != 0;
}

// The setting is stored first because the later steps depend on it: edgeBelowMenuBar() reads it
// again through floatOnTop(). The tabs are aligned last, after the window level has been updated.
void PreferenceGeneralViewController::setFloatOnTop(bool on) {
    defaults().setBool(on, key(Settings::KXFloatOnTop));
    PreferencePaneHooks::instance().updateWindowLevel();
    // The dependent box is redrawn from its getter. With false stored for it, turning floating off
    // ticks and greys it; turning floating on again unticks it, because its own stored value was
    // never changed.
    edgeBelowMenuBarBox_->setChecked(edgeBelowMenuBar());
    edgeBelowMenuBarBox_->setEnabled(on);
    floatOnTopBox_->setChecked(on);
    alignAll();
}

// The stored value counts only while tabs float on top; otherwise the answer is true and the
// stored value is left alone.
bool PreferenceGeneralViewController::edgeBelowMenuBar() const {
    if (!floatOnTop()) return true;
    return defaults().boolForKey(key(Settings::KXEdgeBelowMenuBar));
}

void PreferenceGeneralViewController::setEdgeBelowMenuBar(bool on) {
    defaults().setBool(on, key(Settings::KXEdgeBelowMenuBar));
    // Set from the getter and not from the argument: with floating off, a call with false stores
    // false but the box stays ticked.
    edgeBelowMenuBarBox_->setChecked(edgeBelowMenuBar());
    alignAll();
}

bool PreferenceGeneralViewController::miniMenuIcon() const {
    return settings::integerValue(key(Settings::KXMiniMenuIcon)) != 0;
}

// The hook receives the new value directly, so it does not have to read the setting back.
void PreferenceGeneralViewController::setMiniMenuIcon(bool on) {
    defaults().setBool(on, key(Settings::KXMiniMenuIcon));
    miniMenuIconBox_->setChecked(on);
    PreferencePaneHooks::instance().setUsesSmallMenuIcon(on);
}

bool PreferenceGeneralViewController::autoHide() const { return defaults().boolForKey(key(Settings::KXAutoHide)); }

void PreferenceGeneralViewController::setAutoHide(bool on) {
    defaults().setBool(on, key(Settings::KXAutoHide));
    autoHideBox_->setChecked(on);
    auto* edge = KXEdgeDocumentController::shared();
    // Without an edge controller the choice is still stored and shown; there are just no documents
    // to hide or unhide.
    if (!edge) return;
    if (on) edge->hideDocuments();
    else edge->unhideDocuments();
}

bool PreferenceGeneralViewController::canJoinAllSpaces() const {
    return defaults().boolForKey(key(Settings::KXCanJoinAllSpaces));
}

// updateWindowLevel() is given no value, so the setting has to be stored before the call.
void PreferenceGeneralViewController::setCanJoinAllSpaces(bool on) {
    defaults().setBool(on, key(Settings::KXCanJoinAllSpaces));
    canJoinAllSpacesBox_->setChecked(on);
    PreferencePaneHooks::instance().updateWindowLevel();
}

bool PreferenceGeneralViewController::showInMissionControl() const {
    return defaults().boolForKey(key(Settings::KXShowInMissionControl));
}

// Same order as setCanJoinAllSpaces(): store, show, then update the windows.
void PreferenceGeneralViewController::setShowInMissionControl(bool on) {
    defaults().setBool(on, key(Settings::KXShowInMissionControl));
    showInMissionControlBox_->setChecked(on);
    PreferencePaneHooks::instance().updateWindowLevel();
}

bool PreferenceGeneralViewController::launchOnStartup() const {
    return defaults().boolForKey(key(Settings::KXLaunchOnStartup));
}

void PreferenceGeneralViewController::setLaunchOnStartup(bool on) {
    // The login item's own service stores the setting.
    PreferencePaneHooks::instance().setLaunchOnStartup(on);
    // The box follows the setting as read back, not the argument. If the service left the setting
    // at false after a click that asked for true, the tick disappears again.
    launchOnStartupBox_->setChecked(launchOnStartup());
}

// ---------------------------------------------------------------- edge choosers

void PreferenceGeneralViewController::editEdges() {
    // Choosers that ended in an earlier round have been kept alive until now; this is where they
    // are freed.
    endedChoosers_.clear();
    std::vector<std::unique_ptr<EdgeChooser>> choosers;
    const int screens = int(platform::Screens::instance().screens().size());
    for (long index = 0; index < screens; ++index) {
        std::unique_ptr<EdgeChooser> chooser = PreferencePaneHooks::instance().makeEdgeChooser();
        // A screen for which the hook makes no chooser is skipped, so a chooser's position in the
        // list need not equal its screen number.
        if (!chooser) continue;
        // The callback and the mask are both set before the chooser is shown, so it opens with its
        // stored edges and its end is reported from the start.
        chooser->didEnd = [this](EdgeChooser* ended) { edgeClickSettingViewControllerDidEnd(ended); };
        chooser->setEdgeMask(std::uint32_t(settings::integerValue(Settings::edgeClickWindowKey(index))));
        chooser->showInScreen(index);
        choosers.push_back(std::move(chooser));
    }
    // Choosers still open from an earlier call are destroyed by this assignment, after the new
    // ones are on screen.
    edgeClickSettingViewControllers_ = std::move(choosers);
}

// Runs once for each chooser and re-enters itself through done(). With choosers A, B and C, ending
// A stores A and calls B.done(); that nested call stores B and calls C.done(), which stores C.
// Back in A's loop, C is no longer listed and is skipped. The depth went 1, 2, 3 and back to 0, so
// the strips change once.
void PreferenceGeneralViewController::edgeClickSettingViewControllerDidEnd(EdgeChooser* chooser) {
    auto owned = std::find_if(edgeClickSettingViewControllers_.begin(), edgeClickSettingViewControllers_.end(),
                              [chooser](const auto& c) { return c.get() == chooser; });
    // A chooser not in the list, such as one that has already ended, is ignored, so no mask is
    // stored twice.
    if (owned == edgeClickSettingViewControllers_.end()) return;
    // The key comes from the chooser's own screen number, since its place in the list shifts as
    // others end.
    settings::setInteger(Settings::edgeClickWindowKey(chooser->screenNumber()), qint64(chooser->edgeMask()));
    // The chooser is still running its own Done: it is dropped later.
    endedChoosers_.push_back(std::move(*owned));
    // Only the emptied pointer is erased. The object lives on in endedChoosers_ until the next
    // editEdges() or the end of the pane.
    edgeClickSettingViewControllers_.erase(owned);

    // The others end too, each coming back here; the walk goes over a copy,
    // and one already ended by a nested call is skipped.
    ++endingDepth_;
    // Plain pointers are enough for the copy: a chooser that ends during the walk moves to
    // endedChoosers_ and is not freed, so its address cannot be reused by another.
    std::vector<EdgeChooser*> others;
    for (const auto& c : edgeClickSettingViewControllers_) others.push_back(c.get());
    for (EdgeChooser* other : others) {
        const bool open = std::any_of(edgeClickSettingViewControllers_.begin(), edgeClickSettingViewControllers_.end(),
                                      [other](const auto& c) { return c.get() == other; });
        if (open) other->done();
    }
    --endingDepth_;
    // Only the outermost call gets here with depth 0, when every mask has been stored.
    if (endingDepth_ == 0) PreferencePaneHooks::instance().edgeStripsChanged();
}

// ---------------------------------------------------------------- the slider popover

void PreferenceGeneralViewController::autoHideSpeed(QWidget* sender) {
    showSliderPopover(sender, 0, Settings::KXHideAnimationSpeed);
}

void PreferenceGeneralViewController::foldingAnimationSpeed(QWidget* sender) {
    showSliderPopover(sender, 1, Settings::KXFoldAnimationSpeed);
}

// The tag goes with the slider and later decides which setting its changes are written to; the key
// is used here only to read the starting value.
void PreferenceGeneralViewController::showSliderPopover(QWidget* sender, long tag, const char* settingKey) {
    auto slider = std::make_unique<SliderViewController>();
    slider->setObjectName(QStringLiteral("SliderViewController"));
    slider->setTitle(tr_(QStringLiteral("Animation Duration")));
    slider->setUnitString(tr_(QStringLiteral("sec")));
    slider->setTag(tag);
    slider->setSliderMin(0.0);
    slider->setSliderMax(0.5);
    // The start value is set before didChange is attached, so opening the popover does not write
    // the setting back.
    slider->setSliderLocation(settings::floatValue(key(settingKey)));
    slider->didChange = [this](SliderViewController* s, double value) { sliderViewControllerDidChange(s, value); };
    // Taken before the move, after which slider is empty. popoverSlider_ is a QPointer and turns
    // null by itself when the slider is destroyed.
    popoverSlider_ = slider.get();
    // The popover shows one content at a time: the other slider goes.
    PreferencePaneHooks::instance().showPopover(std::move(slider), sender);
}

// Tag 0 is the hide duration and tag 1 the fold duration, matching the two callers of
// showSliderPopover(). Another tag stores nothing.
void PreferenceGeneralViewController::sliderViewControllerDidChange(SliderViewController* slider, double value) {
    if (slider->tag() == 0) settings::setFloat(key(Settings::KXHideAnimationSpeed), value);
    if (slider->tag() == 1) settings::setFloat(key(Settings::KXFoldAnimationSpeed), value);
}
