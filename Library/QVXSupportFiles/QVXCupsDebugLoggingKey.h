#pragma once

#include <QString>

// The setting for the printing system's extended logging.
inline const QString QVXCUPSDebugLoggingKey = QStringLiteral("QVXCUPSDebugLogging");
