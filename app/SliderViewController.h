#pragma once
// A small slider with a title, a unit and a delegate: the content of the
// animation-duration popover of the General pane. The slider moves in steps
// of a thousandth; the value label reads "%.2f %@" (value and unit).
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QSlider;

class SliderViewController : public QWidget {
    Q_OBJECT
public:
    // Title "Animation Speed", 0.0 to 0.5, unit "sec".
    explicit SliderViewController(QWidget* parent = nullptr);

    double sliderLocation() const { return location_; }
    void setSliderLocation(double location);
    double sliderMin() const { return min_; }
    double sliderMax() const { return max_; }
    void setSliderMin(double min);
    void setSliderMax(double max);
    QString title() const;
    void setTitle(const QString& title);
    QString unitString() const { return unit_; }
    void setUnitString(const QString& unit);
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    // "%.2f %@" of the location and the unit.
    QString sliderValueString() const;

    // Told of every value the user moves the slider to, in seconds.
    std::function<void(SliderViewController*, double)> didChange;

    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return valueLabel_; }

private:
    void updateRange();
    void refresh();

    QLabel* titleLabel_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* valueLabel_ = nullptr;
    double location_ = 0;
    double min_ = 0;
    double max_ = 0.5;
    QString unit_;
    long tag_ = 0;
};
