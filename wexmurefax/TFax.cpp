/*
 * Runs a fax exchange by passing line audio through spandsp, which reports back through callbacks.
 * Fax_init configures the engine and registers the three phase handlers; audio then goes through
 * Fax_rx and Fax_tx, converted between A-law bytes and 16-bit samples, and the engine calls the
 * handlers from within that processing. Phases B and E set m_result, phase D advances the page
 * count in the store, and m_phaseEDone lets Fax_rx signal the end and stops the idle Fax_tx.
 * Fax_fini comes last, as it destroys the object the handlers point to.
 */
#include "wexmurefax/TFax.h"

#include "wexmurefax/ALawConversion.h"
#include "wexmurefax/FaxLog.h"
#include "wexmurefax/JobStore.h"
#include "wexmurefax/StatusLines.h"

#include <spandsp.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <tiffio.h>

namespace {

// Blocks reach at most this many bytes (the size registered with CAPI); longer
// requests are worked through in steps, without allocating.
constexpr int BlockSamples = 1024;

// T.4 one- and two-dimensional coding.
constexpr int SupportedCompressions = T30_SUPPORT_T4_1D_COMPRESSION | T30_SUPPORT_T4_2D_COMPRESSION;
constexpr int SupportedResolutions = T30_SUPPORT_STANDARD_RESOLUTION | T30_SUPPORT_FINE_RESOLUTION
    | T30_SUPPORT_SUPERFINE_RESOLUTION | T30_SUPPORT_R8_RESOLUTION;
constexpr int SupportedImageSizes = T30_SUPPORT_215MM_WIDTH | T30_SUPPORT_UNLIMITED_LENGTH | T30_SUPPORT_A4_LENGTH
    | T30_SUPPORT_US_LETTER_LENGTH | T30_SUPPORT_US_LEGAL_LENGTH;
// Messages up to protocol warnings, with date, severity, protocol and tag.
constexpr int LogLevel = SPAN_LOG_SHOW_TAG | SPAN_LOG_SHOW_PROTOCOL | SPAN_LOG_SHOW_SEVERITY | SPAN_LOG_SHOW_DATE
    | SPAN_LOG_PROTOCOL_WARNING;
// Pins the numeric values of the combined flags, so a spandsp header that defines them differently
// stops the build instead of quietly changing what is negotiated.
static_assert(SupportedCompressions == 6 && SupportedResolutions == 0x20007 && SupportedImageSizes == 0x1B0001
              && LogLevel == 0x2D04);

void debug(const char *format, auto... arguments)
{
    StatusLines::debug(QString::asprintf(format, arguments...));
}

// spandsp's own lines, each as a debug line of the backend.
void spandspMessage(int, const char *text)
{
    // One message may hold several lines or end in a newline: "a\n" splits into "a" and an empty
    // piece, which is skipped.
    const QList<QByteArray> lines = QByteArray(text).split('\n');
    for (const QByteArray &line : lines) {
        if (!line.trimmed().isEmpty())
            StatusLines::write(QByteArray(StatusLines::DebugPrefix) + line);
    }
}

void spandspError(const char *text) { spandspMessage(SPAN_LOG_ERROR, text); }

void routeLogging(logging_state_t *logging)
{
    span_log_set_level(logging, LogLevel);
    span_log_set_message_handler(logging, spandspMessage);
    span_log_set_error_handler(logging, spandspError);
}

// libtiff, which reads the pages for the engine, would write bare lines to
// standard error, outside CUPS's status-line convention.
void tiffMessage(const char *module, const char *format, va_list arguments)
{
    // Longer messages are cut to 511 bytes plus the terminating null.
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    debug("%s: %s", module ? module : "libtiff", text);
}

void routeTiffMessages()
{
    // libtiff's handlers are global to the process, so they are set once however many exchanges
    // are created.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(tiffMessage);
        TIFFSetWarningHandler(tiffMessage);
    });
}

// T.30 identities may hold digits, "+" and blanks.
QByteArray stationIdentifierFor(const QByteArray &text)
{
    // Filtering comes before the cut, so dropped characters do not use up the 20 places: "+49 (30)
    // 123-45" becomes "+49 30 12345".
    QByteArray identifier;
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || c == '+' || c == ' ')
            identifier.append(c);
    }
    return identifier.left(TFax::MaxStationIdentifierBytes);
}

t30_stats_t statisticsOf(t30_state_t *t30)
{
    t30_stats_t statistics {};
    t30_get_transfer_statistics(t30, &statistics);
    return statistics;
}

// All three answers accept the page; RTP also asks for retraining and PIP for an operator
// interrupt, neither of which calls for sending it again.
bool pageConfirmed(int response) { return response == T30_MCF || response == T30_RTP || response == T30_PIP; }

} // namespace

TFax::TFax(FaxLog &log, JobStore &store) : m_log(log), m_store(store) {}

TFax::~TFax()
{
    // Null when fax_init failed and Fax_init drops the half-made object.
    if (m_fax)
        fax_free(m_fax);
}

t30_state_s *TFax::t30State() const { return fax_get_t30_state(m_fax); }

std::unique_ptr<TFax> TFax::Fax_init(FaxLog &log, JobStore &store, bool outgoing, const QByteArray &fileName,
                                     const QByteArray &stationIdentifier, const QByteArray &headerInfo,
                                     int modemSelection)
{
    conv_init();
    routeTiffMessages();
    const QByteArray identifier = stationIdentifierFor(stationIdentifier);
    debug("FAX INIT %d, '%s', '%s'", int(outgoing), fileName.constData(), identifier.constData());

    std::unique_ptr<TFax> fax(new TFax(log, store));
    // With a null first argument spandsp allocates the context itself, which the destructor later
    // frees; the second makes this side the calling party (1) or the answering one (0).
    fax->m_fax = fax_init(nullptr, outgoing ? 1 : 0);
    if (!fax->m_fax) {
        debug("cannot create the fax engine");
        return nullptr;
    }
    // Makes the engine deliver silence while it has nothing to send, rather than a short block.
    fax_set_transmit_on_idle(fax->m_fax, 1);

    t30_state_t *t30 = fax_get_t30_state(fax->m_fax);
    t30_set_supported_compressions(t30, SupportedCompressions);
    t30_set_supported_resolutions(t30, SupportedResolutions);
    t30_set_supported_image_sizes(t30, SupportedImageSizes);
    if (modemSelection != 0)
        t30_set_supported_modems(t30, modemSelection);
    t30_set_ecm_capability(t30, 1);
    t30_set_iaf_mode(t30, T30_IAF_MODE_T37);

    routeLogging(fax_get_logging_state(fax->m_fax));
    routeLogging(t30_get_logging_state(t30));

    t30_set_tx_ident(t30, identifier.constData());
    // The shortened copy lives only until the end of this statement, which is enough because the
    // engine keeps its own copy of the text.
    t30_set_tx_page_header_info(t30, headerInfo.left(MaxHeaderInfoBytes).constData());
    // The two -1 values set no first or last page, so the file is sent whole.
    if (outgoing)
        t30_set_tx_file(t30, fileName.constData(), -1, -1);

    // The handlers get the bare address of the heap object; moving the unique_ptr leaves it
    // unchanged, so it holds until Fax_fini or the owner destroys the object.
    t30_set_phase_b_handler(t30, phase_b_handler, fax.get());
    t30_set_phase_d_handler(t30, phase_d_handler, fax.get());
    t30_set_phase_e_handler(t30, phase_e_handler, fax.get());
    return fax;
}

int TFax::Fax_rx(const uint8_t *bytes, int count)
{
    int16_t samples[BlockSamples];
    int unprocessed = 0;
    for (int done = 0; done < count;) {
        // A block of 2500 bytes runs as 1024, 1024 and 452 samples, so the stack array is never
        // overrun.
        const int step = std::min(BlockSamples, count - done);
        conv_alaw_to_s16(samples, bytes + done, step);
        unprocessed += fax_rx(m_fax, samples, step);
        done += step;
    }
    // Returning the full count is the caller's sign that the exchange is over. Samples the engine
    // left unprocessed take precedence and are returned as they are, even after phase E.
    if (m_phaseEDone && unprocessed == 0)
        return count;
    return unprocessed;
}

int TFax::Fax_tx(uint8_t *buffer, int count)
{
    int16_t samples[BlockSamples];
    int produced = 0;
    for (int done = 0; done < count;) {
        const int step = std::min(BlockSamples, count - done);
        // fax_tx may fill less than a whole step; the zeros beforehand turn the rest into silence,
        // so all `count` bytes of the buffer are valid whatever number is returned.
        std::fill_n(samples, step, int16_t(0));
        produced += fax_tx(m_fax, samples, step);
        conv_s16_to_alaw(buffer + done, samples, step);
        done += step;
    }
    return produced;
}

int TFax::Fax_tx(int count)
{
    int16_t samples[IdleChunkSamples];
    int produced = 0;
    // The flag is tested before each step because the phase E handler can set it during the step
    // before. With count 250 the steps are 100, 100 and 50 unless phase E comes first.
    for (int done = 0; done < count && !m_phaseEDone;) {
        const int step = std::min(IdleChunkSamples, count - done);
        produced += fax_tx(m_fax, samples, step);
        // The engine's timers advance with received audio: stand in for the silent line.
        fax_rx_fillin(m_fax, step);
        done += step;
    }
    return produced;
}

int TFax::Fax_fini(std::unique_ptr<TFax> fax)
{
    // Read before the reset destroys the object, so `fax` must not be null. An exchange released
    // before phase E yields ResultCreated or ResultInPhaseB, depending on how far it got.
    const int result = fax->m_result;
    fax.reset();
    return result;
}

int TFax::phase_b_handler(t30_state_s *t30, void *userData, int code)
{
    auto *fax = static_cast<TFax *>(userData);
    // Replaces ResultCreated, so an exchange that breaks off from here on can be told from one
    // that never got this far; phase E overwrites it with the completion code.
    fax->m_result = ResultInPhaseB;
    debug("%s (%p %p %d)", "phase_b_handler", static_cast<void *>(t30), userData, code);
    debug("Phase B handler (0x%X) %s", code, t30_frametype(static_cast<uint8_t>(code)));
    const t30_stats_t statistics = statisticsOf(t30);
    const char *phase = "Phase B:";
    debug("%s bit rate %d", phase, statistics.bit_rate);
    debug("%s ECM %s", phase, statistics.error_correcting_mode ? "on" : "off");
    debug("%s local ident '%s'", phase, t30_get_tx_ident(t30));
    debug("%s remote ident '%s'", phase, t30_get_rx_ident(t30));
    fax->m_log.faxLogConnectionResult(QVXFaxLogConnectionFaxEstablished);
    StatusLines::write(QStringLiteral("INFO: Fax übertragen..."));
    // Any other value would make the engine break off the exchange.
    return T30_ERR_OK;
}

int TFax::phase_d_handler(t30_state_s *t30, void *userData, int code)
{
    auto *fax = static_cast<TFax *>(userData);
    debug("%s (%p %p %d)", "phase_d_handler", static_cast<void *>(t30), userData, code);
    debug("Phase D handler (0x%X) %s", code, t30_frametype(static_cast<uint8_t>(code)));
    const t30_stats_t statistics = statisticsOf(t30);
    const char *phase = "Phase D:";
    debug("%s pages transferred %d", phase, statistics.pages_tx);
    debug("%s image size %d x %d", phase, statistics.width, statistics.length);
    debug("%s bad rows %d", phase, statistics.bad_rows);
    debug("%s longest bad row run %d", phase, statistics.longest_bad_row_run);
    debug("%s compression type %d", phase, statistics.encoding);
    debug("%s coding method %s", phase, t4_encoding_to_str(statistics.encoding));
    debug("%s image size %d", phase, statistics.image_size);

    // Phase D also ends a page the far end asks to have again (RTN, PIN): only a
    // confirmed page may be skipped by a retry.
    const int sent = fax->m_store.jobStartPage();
    if (pageConfirmed(code)) {
        // The stored count of confirmed pages doubles as the zero-based index of the current page:
        // with 2 stored, this is page 3 in the debug line and index 2 in the fax log, and 3 is
        // stored. A rejected page leaves the count alone, so its repeat is reported under the same
        // index.
        fax->m_store.setJobStartPage(sent + 1);
        StatusLines::write(QByteArrayLiteral("PAGE: 1 1"));
        debug("page %d transmitted successfully", sent + 1);
        fax->m_log.faxLogPageResult(sent, QVXFaxLogPageSent);
    } else {
        debug("page %d rejected by the far end (%s)", sent + 1, t30_frametype(static_cast<uint8_t>(code)));
        fax->m_log.faxLogPageResult(sent, QVXFaxLogPageWillRetry);
    }
    return T30_ERR_OK;
}

QByteArray TFax::completionText(int code) { return QByteArray(t30_completion_code_to_str(code)); }

void TFax::phase_e_handler(t30_state_s *t30, void *userData, int code)
{
    auto *fax = static_cast<TFax *>(userData);
    debug("%s (%p %p %d)", "phase_e_handler", static_cast<void *>(t30), userData, code);
    // Set for success and failure alike, since either way the engine has nothing more to do;
    // whether it worked shows only in m_result.
    fax->m_phaseEDone = true;
    fax->m_result = code;
    const char *text = t30_completion_code_to_str(code);
    // Only a failure adds a connection result here; after success the one logged in phase B
    // stands.
    if (code != T30_ERR_OK) {
        StatusLines::write(QString::asprintf("NOTICE: Error in Phase E handler: %s (%d / 0x%x)", text, code, code));
        fax->m_log.faxLogConnectionResult(QVXFaxLogConnectionFailed,
                                          QString::asprintf("Error from Fax connection: %s (%d)", text, code));
    }
    debug("Phase E handler (0x%X) %s", code, text);
    const t30_stats_t statistics = statisticsOf(t30);
    const char *phase = "Phase E:";
    debug("%s pages transferred %d", phase, statistics.pages_tx);
    debug("%s image resolution %d x %d", phase, statistics.x_resolution, statistics.y_resolution);
    debug("%s compression type %d", phase, statistics.encoding);
    debug("%s coding method %s", phase, t4_encoding_to_str(statistics.encoding));

    // The page after the last confirmed one; the fax log window drops this line.
    fax->m_log.faxLogPageResult(fax->m_store.jobStartPage(), QVXFaxLogPageWillRetry);
    // This total is the engine's own count for the exchange, whereas jobStartPage builds on what
    // the store already held.
    StatusLines::write(QString::asprintf("PAGE: total %d", statistics.pages_tx));
}
