// SPDX-License-Identifier: GPL-2.0-or-later
// The yardstick for the monitor window's CPU cost: the least a Qt program can
// do to show a changing line of text, a bare label of the monitor window's size
// repainted with a new temperature-like text every second.
#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace {

class TickingLabel : public QLabel {
public:
    TickingLabel() {
        resize(251, 41);
        setAlignment(Qt::AlignCenter);
        connect(&timer_, &QTimer::timeout, this, &TickingLabel::Tick);
        timer_.start(1000);
    }

private:
    void Tick() {
        // Alternate between two readings so every tick really repaints.
        halfDegrees_ = halfDegrees_ == 91 ? 92 : 91;
        const double celsius = halfDegrees_ / 2.0;
        setText(QString::number(celsius, 'f', 1) + "C / " + QString::number(celsius * 9 / 5 + 32, 'f', 1) + "F");
    }

    QTimer timer_;
    int halfDegrees_ = 91;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TickingLabel label;
    label.show();
    return app.exec();
}
