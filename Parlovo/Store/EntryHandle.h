#pragma once

#include "Parlovo/Store/StoreEntity.h"

#include <QHashFunctions>
#include <QMetaType>

// Names one entry of one store: its entity, its row and the store it lives in.
// A handle outlives its store harmlessly: once the store is switched, the
// handle is dead, reads of it answer nothing and writes to it are refused.
struct EntryHandle
{
    StoreEntity entity = StoreEntity::CallsListEntry;
    qint64 rowId = 0;
    quint64 generation = 0;

    bool isNull() const { return rowId == 0; }
    bool operator==(const EntryHandle &) const = default;
};

inline size_t qHash(const EntryHandle &handle, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<int>(handle.entity), handle.rowId, handle.generation);
}

Q_DECLARE_METATYPE(EntryHandle)
