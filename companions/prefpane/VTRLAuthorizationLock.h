#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The lock that guards a pane's controls: a lock button and a caption beside it. Locked
// at first. A press while locked asks for an administrator (the system runs a program
// that does nothing as root, which asks the password); a run that started and succeeded
// unlocks, a dismissed or refused one leaves it locked. A press while unlocked locks
// again. It guards the pane's controls only: what a caller may do, the called service
// decides.
class VTRLAuthorizationLock : public QWidget
{
    Q_OBJECT

public:
    explicit VTRLAuthorizationLock(QWidget* parent = nullptr);

    bool isUnlocked() const { return m_unlocked; }
    // The caption and the button's tool tip while locked and while unlocked.
    void setTexts(const QString& lockedCaption, const QString& unlockedCaption, const QString& lockedToolTip,
                  const QString& unlockedToolTip);

signals:
    // The lock opened, or closed again.
    void didAuthorize();
    void didDeauthorize();

private:
    void press();
    void showState();

    QToolButton* m_button = nullptr;
    QLabel* m_caption = nullptr;
    bool m_unlocked = false;
    QString m_lockedCaption;
    QString m_unlockedCaption;
    QString m_lockedToolTip;
    QString m_unlockedToolTip;
};
