#pragma once
// The conversions between a code page and Unicode that the system offers: glibc's iconv on POSIX
// systems (TextCodec_posix.cpp), MultiByteToWideChar and WideCharToMultiByte on Windows
// (TextCodec_win.cpp). TextCodec::forHeader (paradox/TextCodec.cpp) picks the page and keeps one codec per
// page.
#include "data/paradox/Codec.h"

#include <QByteArray>
#include <memory>

namespace sostavo::paradox
{

// Whether this system converts page ("CP437", "CP1252", "HP-ROMAN8", ...) both ways.
bool systemKnowsPage(const QByteArray& page);

// A codec for page. Throws StoreError when the system cannot convert it.
std::shared_ptr<const TextCodec> systemTextCodec(const QByteArray& page);

} // namespace sostavo::paradox
