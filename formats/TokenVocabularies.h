#pragma once

#include <QStringList>

// The tokens that each kind of output line offers in its format builder, in
// the order the token list shows them. Indexed like the format frames:
// 0 Digital, 1 Analogue, 2 RS232, 3 Combined.
const QStringList& tokenVocabulary(int frameIndex);

// What a token stands for, where this program knows it (the date, the time,
// the separators); empty for the others, which only the collector knows.
QString tokenDescription(const QString& token);
