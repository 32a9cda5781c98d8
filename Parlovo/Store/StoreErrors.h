#pragma once

#include "Platform/QVXError.h"

inline const QString QVXStoreErrorDomain = QStringLiteral("QVXStoreErrorDomain");

enum QVXStoreErrorCode {
    // The file is not an SQLite database, or not one of this program's stores.
    QVXStoreErrorNotAStore = 1,
    // SQLite finds the file damaged.
    QVXStoreErrorDamaged = 2,
    // A later version of the program wrote the file.
    QVXStoreErrorNewerSchema = 3,
    // The file or its folder cannot be opened or made.
    QVXStoreErrorCannotOpen = 4,
    QVXStoreErrorSaveFailed = 5,
    QVXStoreErrorFetchFailed = 6,
    QVXStoreErrorWriteFailed = 7,
};

// The failing path travels in userInfo under this key.
inline const QString QVXStoreFilePathKey = QStringLiteral("QVXStoreFilePath");

QVXError storeError(QVXStoreErrorCode code, const QString &path, const QString &detail = {});
