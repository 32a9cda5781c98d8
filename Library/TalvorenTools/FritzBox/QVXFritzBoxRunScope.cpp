/*
 * Keeps a per-thread stack of box and generation pairs. Opening a scope pushes a pair and closing
 * it pops the last one, so scopes must close in reverse order of opening. Another thread continues
 * a run by copying the stack with current() and opening the copy as Carried.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRunScope.h"

namespace {

thread_local QVXFritzBoxRunScope::Claims openClaims;

} // namespace

QVXFritzBoxRunScope::QVXFritzBoxRunScope(const QVXFritzBox &box, quint64 generation)
{
    openClaims.push_back({&box, generation});
}

QVXFritzBoxRunScope::~QVXFritzBoxRunScope()
{
    openClaims.pop_back();
}

std::optional<quint64> QVXFritzBoxRunScope::generationFor(const QVXFritzBox *box)
{
    for (auto claim = openClaims.crbegin(); claim != openClaims.crend(); ++claim) {
        if (claim->box == box)
            return claim->generation;
    }
    return std::nullopt;
}

void QVXFritzBoxRunScope::renew(const QVXFritzBox *box, quint64 generation)
{
    // Only the innermost claim for the box moves on; an outer one keeps its generation.
    for (auto claim = openClaims.rbegin(); claim != openClaims.rend(); ++claim) {
        if (claim->box == box) {
            claim->generation = generation;
            return;
        }
    }
}

QVXFritzBoxRunScope::Claims QVXFritzBoxRunScope::current()
{
    return openClaims;
}

QVXFritzBoxRunScope::Carried::Carried(const Claims &claims) : m_count(claims.size())
{
    openClaims.insert(openClaims.end(), claims.begin(), claims.end());
}

QVXFritzBoxRunScope::Carried::~Carried()
{
    openClaims.resize(openClaims.size() - m_count);
}
