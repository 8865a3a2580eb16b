#pragma once
// The folder-popup pane of the preferences: icon size, icon spacing and list
// row size of the folder grids, mini folder tabs, the two folder options, and
// the accessible-folders window.
#include <QWidget>

class QSlider;

class PreferenceQVRViewController : public QWidget {
    Q_OBJECT
public:
    explicit PreferenceQVRViewController(QWidget* parent = nullptr);

    // Each stores a whole number of points; every expanded folder lays its
    // grid out again. The grid clamps what it reads; the pane does not.
    double iconSize() const;
    void setIconSize(double size);
    double iconSpacing() const;
    void setIconSpacing(double spacing);
    double listSize() const;
    void setListSize(double size);
    bool useMiniQVR() const;
    // Every folder tab switches between the mini and the full title tab.
    void setUseMiniQVR(bool mini);
    void openAliasSolver();

    QSlider* iconSizeSlider() const { return iconSizeSlider_; }
    QSlider* iconSpacingSlider() const { return iconSpacingSlider_; }

private:
    QSlider* iconSizeSlider_ = nullptr;
    QSlider* iconSpacingSlider_ = nullptr;
    QSlider* listSizeSlider_ = nullptr;
};
