#include "companions/prefpane/VTRLAuthorizationLock.h"

#include "platform/proc/Authorization.h"
#include "platform/proc/ToolPaths.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace {

constexpr int kIconSize = 24;

// A padlock, its shackle closed or swung open.
QIcon padlock(bool open, const QColor& ink)
{
    const qreal scale = 2; // drawn for high-density screens, shown at kIconSize
    QPixmap picture(QSize(kIconSize, kIconSize) * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen shackle(ink, 2.2);
    shackle.setCapStyle(Qt::RoundCap);
    painter.setPen(shackle);
    // The shackle: an arch over the body, its right leg lifted out when open.
    const QRectF arch(open ? 11.5 : 7.0, 3.0, 10.0, 11.0);
    QPainterPath path;
    path.moveTo(arch.left(), 12.0);
    path.lineTo(arch.left(), arch.top() + 5.0);
    path.arcTo(QRectF(arch.left(), arch.top(), arch.width(), 10.0), 180.0, -180.0);
    path.lineTo(arch.right(), open ? 8.0 : 12.0);
    painter.drawPath(path);
    // The body with its keyhole.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawRoundedRect(QRectF(4.5, 11.0, 15.0, 11.0), 2.0, 2.0);
    painter.setBrush(Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.drawEllipse(QPointF(12.0, 15.5), 1.6, 1.6);
    painter.drawRect(QRectF(11.3, 16.0, 1.4, 3.5));
    painter.end();
    return QIcon(picture);
}

} // namespace

VTRLAuthorizationLock::VTRLAuthorizationLock(QWidget* parent) : QWidget(parent)
{
    m_button = new QToolButton;
    m_button->setObjectName(QStringLiteral("lockButton"));
    m_button->setAutoRaise(true);
    m_button->setIconSize(QSize(kIconSize, kIconSize));
    m_caption = new QLabel;
    m_caption->setObjectName(QStringLiteral("lockCaption"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    layout->addWidget(m_caption, 1);
    connect(m_button, &QToolButton::clicked, this, &VTRLAuthorizationLock::press);
    showState();
}

void VTRLAuthorizationLock::setTexts(const QString& lockedCaption, const QString& unlockedCaption,
                                     const QString& lockedToolTip, const QString& unlockedToolTip)
{
    m_lockedCaption = lockedCaption;
    m_unlockedCaption = unlockedCaption;
    m_lockedToolTip = lockedToolTip;
    m_unlockedToolTip = unlockedToolTip;
    showState();
}

void VTRLAuthorizationLock::press()
{
    if (m_unlocked) {
        m_unlocked = false;
        showState();
        emit didDeauthorize();
        return;
    }
    // Asking is running a program that does nothing, as root: the system asks for the
    // password, and the run tells whether it was given. The wait serves events but no
    // user input, so no second press arrives meanwhile.
    const std::shared_ptr<const platform::Authorization> authorization = platform::Authorization::create();
    if (!authorization)
        return;
    const platform::PrivilegedRunResult run =
        authorization->execute(platform::toolPath(platform::Tool::True), {}, true);
    if (!run.exitedSuccessfully())
        return;
    m_unlocked = true;
    showState();
    emit didAuthorize();
}

void VTRLAuthorizationLock::showState()
{
    m_button->setIcon(padlock(m_unlocked, palette().color(QPalette::WindowText)));
    m_button->setToolTip(m_unlocked ? m_unlockedToolTip : m_lockedToolTip);
    m_button->setAccessibleName(m_unlocked ? m_unlockedToolTip : m_lockedToolTip);
    m_caption->setText(m_unlocked ? m_unlockedCaption : m_lockedCaption);
}
