#pragma once

#include "tests/fakebox/capi/CapiPeerSettings.h"
#include "tests/fakebox/storage/AnsweringMachineFiles.h"

#include <QList>
#include <QString>

#include <optional>

// A message the answering-machine control deleted.
struct TamDelete
{
    int number = 0;            // as the client sent it
    int machine = 0;
    quint32 messageIndex = 0;
    QString file;              // its recording
};

// The box's answering-machine control service behind "**600": numbers the
// messages of the served storage and deletes them. Each delete rewrites the
// served metadata, removes the recording and appends "number machine index
// file" to tam-control.log in the box's run folder.
class TamControl
{
public:
    // `servedStorage`: the storage clients see; `initialStorage`: as it was at the start.
    TamControl(TamControlSettings settings, const QString &servedStorage, const QString &initialStorage,
               QString logFolder);

    const TamControlSettings &settings() const { return m_settings; }
    void setSettings(const TamControlSettings &settings) { m_settings = settings; }

    // Deletes the message with this number (from 1); nullopt when no message has it.
    std::optional<TamDelete> deleteMessage(int number);
    QList<TamDelete> deletes() const { return m_deletes; }

private:
    TamControlSettings m_settings;
    AnsweringMachineFiles m_served;
    QList<AnsweringMachineMessage> m_initialNumbering;
    QString m_logFolder;
    QList<TamDelete> m_deletes;
};
