/*
 * The constructor lays out the labels of one call's window once, and showConnection refills them
 * all from a record. The record's type picks the phase image and text, and its image data decides
 * whether the large label shows the caller or the phase. Apart from the phase text no part of the
 * record is kept here, so every record must be complete: a key it lacks empties its label.
 */
#include "Parlovo/UI/CallWindow/QVXFritzMonitorWindow.h"

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/Localized.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

namespace {

const QColor CaptionColor(178, 178, 178);
constexpr int PhaseSize = 32;

// Plain text keeps a name that contains markup characters from being rendered as rich text.
// Wrapping lets long values grow downward, as the window's width is fixed. Captions are grey and
// smaller, for example 8.5 pt from a 10 pt font.
QLabel *textLabel(QWidget *parent, bool caption)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, caption ? CaptionColor : QColor(Qt::white));
    label->setPalette(palette);
    if (caption) {
        QFont small = label->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        label->setFont(small);
    }
    return label;
}

} // namespace

QVXFritzMonitorWindow::QVXFritzMonitorWindow(QVXFritzMonitorWindowController &controller)
    : QVXHUDPanel(1)
    , m_controller(controller)
{
    setFixedWidth(Width);
    m_picture = new QLabel(this);
    m_picture->setFixedSize(PictureSize, PictureSize);
    m_picture->setAlignment(Qt::AlignCenter);
    m_phase = new QLabel(this);
    m_phase->setFixedSize(16, 16);
    m_remoteLabel = textLabel(this, true);
    m_remoteInfo = textLabel(this, false);
    QFont bold = m_remoteInfo->font();
    bold.setBold(true);
    m_remoteInfo->setFont(bold);
    m_additionalRemoteInfo = textLabel(this, false);
    m_local = textLabel(this, true);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(2);
    // The picture spans all four rows. The phase image has column 2 only in row 0; the rows below
    // stretch over columns 1 and 2, so their text may run beneath it.
    layout->addWidget(m_picture, 0, 0, 4, 1, Qt::AlignTop);
    layout->addWidget(m_remoteLabel, 0, 1);
    layout->addWidget(m_phase, 0, 2, Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(m_remoteInfo, 1, 1, 1, 2);
    layout->addWidget(m_additionalRemoteInfo, 2, 1, 1, 2);
    layout->addWidget(m_local, 3, 1, 1, 2);
    layout->setColumnStretch(1, 1);
}

void QVXFritzMonitorWindow::showConnection(const QVariantMap &connection)
{
    const int type = connection.value(QVXFritzMonitorConnectionTypeKey).toInt();
    // The type holds more than the phase, so it is masked before comparing. A phase that is
    // neither ended nor connected counts as ringing, or as dialling when the unmasked type is
    // outgoing.
    const int phase = type & QVXFritzMonitorPhaseMask;
    QString image;
    if (phase == QVXFritzMonitorPhaseEnded) {
        image = QStringLiteral("PhoneEndedTemplate");
        m_phaseText = Localized::string(QStringLiteral("CallWindowEnded"));
    } else if (phase == QVXFritzMonitorPhaseConnected) {
        image = QStringLiteral("PhoneConnectedTemplate");
        m_phaseText = Localized::string(QStringLiteral("CallWindowConnected"));
    } else {
        image = QStringLiteral("PhoneRingingTemplate");
        m_phaseText = Localized::string(isOutgoingConnection(type) ? QStringLiteral("CallWindowDialling")
                                                                   : QStringLiteral("CallWindowRinging"));
    }
    const QIcon phaseIcon = QVXTemplateIcon::icon(image, Qt::white);

    setWindowTitle(connection.value(QVXFritzMonitorHeaderLabelKey).toString());
    m_remoteLabel->setText(connection.value(QVXFritzMonitorRemoteLabelKey).toString());
    m_remoteInfo->setText(connection.value(QVXFritzMonitorRemoteInfoKey).toString());
    const QString additional = connection.value(QVXFritzMonitorAdditionalRemoteInfoKey).toString();
    m_additionalRemoteInfo->setText(additional);
    // A hidden label takes no room in the layout, so the window shrinks when there is no
    // additional text.
    m_additionalRemoteInfo->setVisible(!additional.isEmpty());
    const QString localLabel = connection.value(QVXFritzMonitorLocalLabelKey).toString();
    const QString localNumber = connection.value(QVXFritzMonitorLocalNumberKey).toString();
    // Trimming removes the separator when one part is missing: a label with an empty number would
    // otherwise end in a space, and two empty parts would leave a single one.
    m_local->setText(QStringList{localLabel, localNumber}.join(QLatin1Char(' ')).trimmed());

    QPixmap picture;
    const QByteArray imageData = connection.value(QVXPhoneNumberLookupImageDataKey).toByteArray();
    const qreal ratio = devicePixelRatioF();
    // Image data that cannot be decoded is treated like no picture.
    if (!imageData.isEmpty() && picture.loadFromData(imageData)) {
        // Scaling is done in device pixels: at ratio 2 a 200x100 image becomes 96x48, and the
        // ratio set on the pixmap then shows it as a sharp 48x24.
        picture = picture.scaled(QSize(PictureSize, PictureSize) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
        m_picture->setPixmap(picture);
        m_phase->setPixmap(phaseIcon.pixmap(QSize(16, 16), ratio));
        m_phase->show();
    } else {
        // Without a picture the phase takes its place.
        m_picture->setPixmap(phaseIcon.pixmap(QSize(PhaseSize, PhaseSize), ratio));
        m_phase->hide();
    }
    m_picture->setAccessibleName(m_phaseText);
    m_phase->setAccessibleName(m_phaseText);
    setAccessibleName(windowTitle());
    // This comes last because the height depends on the texts and on which labels are visible.
    adjustSize();
}

QString QVXFritzMonitorWindow::phaseText() const
{
    return m_phaseText;
}
