#pragma once
// ProgressTextBar: a progress bar that draws its text itself, whole and in one colour over both
// the chunk and the empty groove, and is never narrower than its fullest text. The style's own
// label is drawn in two colours split at the chunk's edge, and parts of it vanish against the
// background as the bar grows. A widget: GUI thread only.

#include <QProgressBar>

class ProgressTextBar : public QProgressBar {
public:
    explicit ProgressTextBar(QWidget* parent = nullptr);
    ~ProgressTextBar() override;

    // At least as wide as the text at 100 %.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
