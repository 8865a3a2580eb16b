#pragma once
// The information pane of the preferences: the application's icon, name,
// version and copyright, and the credits read from the resource
// "Credits_QVR.rtfd".
#include <QWidget>

class QLabel;
class QTextBrowser;

class PreferenceInfoViewController : public QWidget {
    Q_OBJECT
public:
    // The facts come from the application's resources, or from another
    // folder laid out the same way.
    explicit PreferenceInfoViewController(QWidget* parent = nullptr, const QString& resourcesFolder = QString());

    QTextBrowser* infoTextView() const { return infoTextView_; }
    QLabel* appNameLabel() const { return appNameLabel_; }
    QLabel* appVersionLabel() const { return appVersionLabel_; }
    QLabel* appCopyrightLabel() const { return appCopyrightLabel_; }
    QLabel* appIconView() const { return appIconView_; }

private:
    QTextBrowser* infoTextView_ = nullptr;
    QLabel* appIconView_ = nullptr;
    QLabel* appNameLabel_ = nullptr;
    QLabel* appVersionLabel_ = nullptr;
    QLabel* appCopyrightLabel_ = nullptr;
};
