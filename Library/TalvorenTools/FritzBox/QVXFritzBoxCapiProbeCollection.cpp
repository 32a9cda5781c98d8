/*
 * Judges which datagrams are answers, keeps the first one from each address and decides when
 * gathering ends. Two timers run from start: an accepted answer restarts the quiet timer, while
 * the deadline is left alone. Whichever fires first runs finish, which closes the collection and
 * calls the callback once.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCapiProbeCollection.h"

QVXFritzBoxCapiProbeCollection::QVXFritzBoxCapiProbeCollection(QList<QHostAddress> acceptedSenders,
                                                               std::function<void()> finished)
    : m_acceptedSenders(std::move(acceptedSenders)), m_onFinished(std::move(finished))
{
    const std::shared_ptr<Clock> clock = Clock::current();
    m_quietTimer = clock->createTimer([this] { finish(); });
    m_deadline = clock->createTimer([this] { finish(); });
}

QVXFritzBoxCapiProbeCollection::~QVXFritzBoxCapiProbeCollection() = default;

QByteArray QVXFritzBoxCapiProbeCollection::request()
{
    return QByteArray::fromHex("01010000" "0c000000" "00000000");
}

bool QVXFritzBoxCapiProbeCollection::isAnswer(const QByteArray &datagram)
{
    // The size test guards at(4). The request's own fifth byte is 0x0c, which lacks the 0x80 bit,
    // so a broadcast that comes back is not taken for an answer.
    return datagram.size() >= 5 && (static_cast<quint8>(datagram.at(4)) & 0x80) != 0;
}

void QVXFritzBoxCapiProbeCollection::start()
{
    // With 1.5 s of quiet time, answers at 0.2 s and 1.4 s end the collection at 2.9 s.
    m_quietTimer->start(quietTime, false);
    m_deadline->start(longestCollection, false);
}

QVXFritzBoxCapiProbeCollection::Verdict QVXFritzBoxCapiProbeCollection::take(const QByteArray &datagram,
                                                                             const QHostAddress &sender, quint16 port)
{
    if (m_done)
        return Verdict::TooLate;
    if (!isAnswer(datagram))
        return Verdict::NotAnAnswer;
    if (!m_acceptedSenders.isEmpty() &&
        std::none_of(m_acceptedSenders.cbegin(), m_acceptedSenders.cend(),
                     [&](const QHostAddress &accepted) { return accepted.isEqual(sender); }))
        return Verdict::ForeignSender;
    // Only a valid answer keeps the collection open.
    m_quietTimer->fireIn(quietTime);
    const bool known = std::any_of(m_answers.cbegin(), m_answers.cend(),
                                   [&](const Answer &answer) { return answer.address.isEqual(sender); });
    // A repeat has already restarted the quiet timer, but the port of the first answer is kept.
    if (known)
        return Verdict::Repeat;
    m_answers.append({sender, port});
    return Verdict::NewBox;
}

void QVXFritzBoxCapiProbeCollection::finish()
{
    // The exchange lets just the first caller through, so the second timer cannot report the end
    // again.
    if (m_done.exchange(true))
        return;
    m_quietTimer->stop();
    m_deadline->stop();
    m_onFinished();
}
