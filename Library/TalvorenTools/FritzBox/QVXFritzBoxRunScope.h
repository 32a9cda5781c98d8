#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

class QVXFritzBox;

// A run's claim on the box it started on: an analysis, a page chain, and the
// work they hand to the main thread, carry the box's generation from their
// start. While a scope is open on a thread, the model takes that thread's
// writes, posts and requests only as long as its generation is still that
// one; once the box was forgotten (its host named another box) they are
// dropped, so a run never reports one box's facts as another's.
//
// Scopes nest and belong to the thread that opened them.
class QVXFritzBoxRunScope
{
public:
    QVXFritzBoxRunScope(const QVXFritzBox &box, quint64 generation);
    ~QVXFritzBoxRunScope();
    QVXFritzBoxRunScope(const QVXFritzBoxRunScope &) = delete;
    QVXFritzBoxRunScope &operator=(const QVXFritzBoxRunScope &) = delete;

    // The generation the current thread's innermost scope holds for `box`.
    static std::optional<quint64> generationFor(const QVXFritzBox *box);
    // A run that makes the host change itself moves on with the box.
    static void renew(const QVXFritzBox *box, quint64 generation);

    // The scopes open on this thread, for handing work over to another thread.
    struct Claim
    {
        const QVXFritzBox *box; // tells boxes apart, never dereferenced
        quint64 generation;
    };
    using Claims = std::vector<Claim>;
    static Claims current();

    // Opens handed-over claims on the current thread for its lifetime.
    class Carried
    {
    public:
        explicit Carried(const Claims &claims);
        ~Carried();
        Carried(const Carried &) = delete;
        Carried &operator=(const Carried &) = delete;

    private:
        std::size_t m_count;
    };
};
