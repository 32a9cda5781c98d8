#pragma once

#include "Parlovo/TAM/QVXSoundPlayer.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QString>

#include <memory>

// A sound player that plays nothing and records what it was asked, shared by
// every player the factory makes. Sounds end at once (queued), unless told to hang.
class RecordingSoundPlayer final : public QVXSoundPlayer
{
public:
    struct Record
    {
        QList<QPair<QString, double>> played; // sound and volume
        int stops = 0;
        // Sounds whose end is never reported, by name ending ("DTMF1.wav").
        QStringList hanging;
        bool failing = false;
    };

    explicit RecordingSoundPlayer(std::shared_ptr<Record> record) : m_record(std::move(record)) {}

    static void install(const std::shared_ptr<Record> &record)
    {
        installFactory([record] { return std::make_unique<RecordingSoundPlayer>(record); });
    }

    void play(const QString &sound, double volume, std::function<void(bool)> finished) override
    {
        m_record->played.append({sound, volume});
        for (const QString &hanging : std::as_const(m_record->hanging)) {
            if (sound.endsWith(hanging))
                return;
        }
        const bool played = !m_record->failing;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [finished, played] { finished(played); }, Qt::QueuedConnection);
    }

    void stop() override { ++m_record->stops; }

private:
    std::shared_ptr<Record> m_record;
};
