#pragma once
// The first-run welcome window: a greeting, the tutorial video offer and the
// choice whether Quiver starts at login. Closing it any other way than with
// its start button leaves the login setting as it was.
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <memory>

class WelcomeWindowController : public QObject {
    Q_OBJECT
public:
    WelcomeWindowController();
    ~WelcomeWindowController() override;

    QWidget* window();
    void showWindow();
    // Opens the tutorial video; the window stays open.
    void showTutorial();
    // Sets starting at login from the check box, then closes the window.
    void start();

    QLabel* iconView() const { return iconView_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* tutorialLabel() const { return tutorialLabel_; }
    QLabel* loginLabel() const { return loginLabel_; }
    QPushButton* startButton() const { return startButton_; }
    QCheckBox* loginButton() const { return loginButton_; }

private:
    void windowDidLoad();
    std::unique_ptr<QWidget> window_;
    QPointer<QLabel> iconView_, titleLabel_, tutorialLabel_, loginLabel_;
    QPointer<QPushButton> startButton_, tutorialButton_;
    QPointer<QCheckBox> loginButton_;
};
