// SPDX-FileCopyrightText: 2026 The Sorvinta developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The order of folder and file names in the library: the order a user sees in a file manager,
// the same whatever the locale or environment, so a saved track number keeps meaning the same
// track. Any thread may call these.

#include <QByteArrayView>
#include <vector>

namespace sorvinta {

// Appends the sort key of `name` to `key`. Keys compare with compareNameKeys(); names whose keys
// are equal are then ordered by their raw bytes (see compareNames).
void appendNameKey(QByteArrayView name, std::vector<char32_t>* key);

// Three-way comparison of two keys made by appendNameKey(): <0, 0 or >0.
int compareNameKeys(const char32_t* a, size_t aSize, const char32_t* b, size_t bSize);

// Three-way comparison of raw bytes, unsigned, a prefix first.
int compareBytes(QByteArrayView a, QByteArrayView b);

// Three-way comparison of two names by the library's order (a total order: 0 only for
// identical bytes).
int compareNames(QByteArrayView a, QByteArrayView b);

}  // namespace sorvinta
