#pragma once
// Measures how long the GUI thread went without turning its event loop: a zero-interval timer
// fires on every turn (nested loops included), and the longest time between two firings is the
// longest stall a user would have seen. Phases named by the caller label where a gap began and
// ended, so a report can say which step held the thread.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <vector>

class EventLoopGaps : public QObject {
public:
    struct Gap {
        double ms = 0;
        double startMs = 0; // since start()
        QString startPhase;
        QString endPhase;
    };

    explicit EventLoopGaps(QObject* parent = nullptr) : QObject(parent) {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start() {
        m_gaps.clear();
        m_clock.start();
        m_last = 0;
        m_lastPhase = m_phase;
        m_timer.start();
    }
    void stop() {
        tick();
        m_timer.stop();
    }
    // Names what the program is doing from now on.
    void setPhase(const QString& phase) { m_phase = phase; }
    double elapsedMs() const { return double(m_clock.nsecsElapsed()) * 1e-6; }

    // The longest gaps, longest first.
    std::vector<Gap> longest(size_t count) const {
        std::vector<Gap> sorted = m_gaps;
        std::sort(sorted.begin(), sorted.end(), [](const Gap& a, const Gap& b) { return a.ms > b.ms; });
        if (sorted.size() > count)
            sorted.resize(count);
        return sorted;
    }
    double longestMs() const {
        const std::vector<Gap> top = longest(1);
        return top.empty() ? 0.0 : top.front().ms;
    }

private:
    // Gaps under this are not kept: they are ordinary turns of a busy loop.
    static constexpr double kKeptMs = 5.0;

    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        const double ms = double(now - m_last) * 1e-6;
        if (ms >= kKeptMs)
            m_gaps.push_back(Gap{ms, double(m_last) * 1e-6, m_lastPhase, m_phase});
        m_last = now;
        m_lastPhase = m_phase;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    QString m_phase;
    QString m_lastPhase;
    std::vector<Gap> m_gaps;
};
