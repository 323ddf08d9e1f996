#pragma once
// Runs an action on the next modal dialog once it is shown: polled every 5 ms, so it does not
// matter which event-loop turn shows it. Test helper; GUI thread.

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

inline void whenModal(std::function<void(QDialog*)> action) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        action(dialog);
    });
    poll->start();
}
