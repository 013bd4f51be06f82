// Helpers shared by the tests of windows and dialogs.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

// Calls Act on the GUI thread with the active modal widget as soon as one is
// shown (polled every few milliseconds, at most 2000 times).
void WhenModal(std::function<void(QWidget*)> Act) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, Act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
      if (++*tries < 2000)
        return;
      ADD_FAILURE() << "no modal window was shown";
    } else {
      Act(modal);
    }
    timer->stop();
    timer->deleteLater();
  });
  timer->start(5);
}
