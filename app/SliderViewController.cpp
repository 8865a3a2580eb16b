/*
 * Keeps a value in seconds and mirrors it on an integer slider and a text label. Moving the slider
 * updates the value and the label and then calls didChange; the setters write to the slider with
 * its signals blocked, so they do not call it.
 */
#include "app/SliderViewController.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr double kStepsPerSecond = 1000.0;
// Rounds, so that a product just under a whole number does not lose a step; 0.25 becomes 250.
int steps(double seconds) { return int(std::lround(seconds * kStepsPerSecond)); }
} // namespace

SliderViewController::SliderViewController(QWidget* parent) : QWidget(parent), unit_(QStringLiteral("sec")) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    titleLabel_ = new QLabel(QStringLiteral("Animation Speed"), this);
    QFont bold = titleLabel_->font();
    bold.setBold(true);
    titleLabel_->setFont(bold);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setMinimumWidth(180);
    valueLabel_ = new QLabel(this);
    valueLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(titleLabel_);
    layout->addWidget(slider_);
    layout->addWidget(valueLabel_);
    updateRange();
    refresh();
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // The reverse of steps: position 350 becomes 0.35.
        location_ = value / kStepsPerSecond;
        refresh();
        if (didChange) didChange(this, location_);
    });
}

void SliderViewController::setSliderLocation(double location) {
    location_ = location;
    // Unblocked, the slider's signal would overwrite location_ with the rounded and clamped
    // position and call didChange.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(steps(location));
    refresh();
}

void SliderViewController::setSliderMin(double min) {
    min_ = min;
    updateRange();
}

void SliderViewController::setSliderMax(double max) {
    max_ = max;
    updateRange();
}

QString SliderViewController::title() const { return titleLabel_->text(); }
void SliderViewController::setTitle(const QString& title) { titleLabel_->setText(title); }

void SliderViewController::setUnitString(const QString& unit) {
    unit_ = unit;
    refresh();
}

QString SliderViewController::sliderValueString() const { return QString::asprintf("%.2f ", location_) + unit_; }

void SliderViewController::updateRange() {
    const QSignalBlocker quiet(slider_);
    slider_->setRange(steps(min_), steps(max_));
    // Applied again after the range: a location of 0.8 sits at 500 while the maximum is 0.5 and
    // moves to 800 once it is 1.0.
    slider_->setValue(steps(location_));
}

void SliderViewController::refresh() { valueLabel_->setText(sliderValueString()); }
