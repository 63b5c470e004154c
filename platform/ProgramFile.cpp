/*
 * Derives the title from a file name: "TELVARA.exe" gives "Telvara", while ".x" or an empty name
 * gives an empty title.
 */
#include "platform/ProgramFile.h"

QString applicationTitleFor(const QString& programFileName)
{
    const QString stem = programFileName.section(QLatin1Char('.'), 0, 0);
    if (stem.isEmpty())
        return stem;
    return stem.left(1) + stem.mid(1).toLower();
}
