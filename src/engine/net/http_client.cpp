/*
 * Runs HTTP transfers through libcurl, either gathering a bounded answer in memory or streaming a
 * body into a caller's file descriptor. Each transfer gets its own easy handle, its options, and a
 * resolve list that decides on proxy and name lookup. While it runs, libcurl hands blocks to
 * callbacks that fill a local Transfer or DownloadTransfer. A callback that stops a transfer notes
 * the reason there, and the calling method must look at those notes before the curl code, which
 * reports just a failed write. Remaining curl codes become an HttpError with a cause and a German
 * sentence.
 */
#include "engine/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <unistd.h>

#include "engine/net/url.h"
#include "engine/text/qv_strings.h"

namespace quorvane {

namespace {

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts to unsigned char matter too: std::tolower is undefined for a negative char.
bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips blanks and tabs at both ends, and the line ending at the back, since libcurl passes
// header lines with their CRLF: " text/html\r\n" becomes "text/html". The result points into the
// argument's memory.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// Sorts libcurl's many codes into the few causes that have a sentence of their own.
HttpError::Cause causeOf(CURLcode code) {
    using Cause = HttpError::Cause;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return Cause::unresolvedHost;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Cause::unresolvedProxy;
    case CURLE_COULDNT_CONNECT:
        return Cause::cannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return Cause::timedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return Cause::secureConnection;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return Cause::connectionLost;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Cause::invalidAddress;
    case CURLE_FILESIZE_EXCEEDED:
        return Cause::responseTooLarge;
    // libcurl also returns this code when a write callback aborts on purpose, so send and download
    // test their own flags before a code gets here.
    case CURLE_WRITE_ERROR:
        return Cause::writeFailed;
    // Codes without a case end here, for example CURLE_TOO_MANY_REDIRECTS when a download meets a
    // sixth redirect.
    default:
        return Cause::other;
    }
}

// libcurl's failure as our error: the cause in German, curl's words (its buffer, else its code's
// text) kept for the log.
[[noreturn]] void throwTransport(CURLcode code, const char* errorText = nullptr) {
    // The callers zero the buffer before the transfer, so an empty string means libcurl wrote no
    // text and the code's general text is used.
    const bool hasText = errorText != nullptr && errorText[0] != '\0';
    throw HttpError(HttpError::Kind::transport, causeOf(code), hasText ? errorText : curl_easy_strerror(code));
}

// curl_global_init is not thread-safe; a function-local static runs it exactly once.
void initialiseCurlOnce() {
    // The result is kept as well: after a failed initialisation each later call throws the same
    // error again instead of retrying.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        throwTransport(result);
    }
}

struct EasyDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

// State that send shares with onBody and onHeader through their user pointer. The body never grows
// beyond limit, which onBody relies on for its subtraction.
struct Transfer {
    HttpResponse response;
    std::size_t limit = 0;
    bool tooLarge = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Subtracting from the limit avoids the overflow that adding to the size could cause. With a
    // limit of 10 and 8 bytes held, a block of 3 exceeds the remaining 2 and is refused whole; a
    // block of 2 still fits.
    if (bytes > transfer->limit - transfer->response.body.size()) {
        transfer->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer->response.body.append(data, bytes);
    return bytes;
}

// Receives one header line per call, not NUL-terminated, hence the view with an explicit length.
// Returning anything but the full byte count would abort the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        // A new status line (after an interim 1xx answer) starts the header set afresh.
        transfer->response.headers.clear();
        return bytes;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        transfer->response.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                                std::string(trimmed(line.substr(colon + 1))));
    }
    return bytes;
}

// A header line is built from the name and the value as given: a line break would start a header
// (or a body) of its own, and a NUL would cut the line short.
bool isSafeHeader(std::string_view name, std::string_view value) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Blanks are refused in a name, and so is a colon, because the receiver would end the name
        // there: name "A:b" with value "c" would arrive as field "A" with value "b: c".
        if (u <= 0x20 || u == 0x7F || c == ':') {
            return false;
        }
    }
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        // A value may hold tabs and blanks, and bytes from 0x80 up pass, so UTF-8 text is let
        // through.
        if ((u < 0x20 && c != '\t') || u == 0x7F) {
            return false;
        }
    }
    return true;
}

// curl_easy_setopt is variadic and converts nothing, so the caller must pass the exact type an
// option expects: 1L rather than 1, or a curl_off_t for the _LARGE options. A refused option
// throws, so no transfer starts with libcurl's default in place of a limit or a TLS check.
template <class... Args>
void setOption(CURL* handle, CURLoption option, Args... value) {
    const CURLcode rc = curl_easy_setopt(handle, option, value...);
    if (rc != CURLE_OK) {
        throwTransport(rc);
    }
}

// State that download shares with onDownloadBody. The descriptor is borrowed: it is written to but
// not closed here. The write's errno is stored at once because later calls may change it before
// download builds its message.
struct DownloadTransfer {
    CURL* handle = nullptr;
    int fd = -1;
    HttpDownloadResult result;
    std::int64_t limit = 0;
    bool refusedStatus = false;
    int writeError = 0;
};

std::size_t onDownloadBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<DownloadTransfer*>(user);
    const std::size_t bytes = size * count;
    long status = 0;
    // The status is already known when the first body block arrives, so the decision falls before
    // a byte reaches the file.
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        // An error page is not the file: nothing of it is written, and the rest is not read.
        transfer->result.status = static_cast<int>(status);
        transfer->refusedStatus = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer->result.status = 200;
    const std::int64_t room = transfer->limit - transfer->result.bytesWritten;
    // With a limit of 100 and 90 bytes written, room is 10, so a block of 16 is cut to 10 and sets
    // cutShort. A body of exactly 100 bytes ends without the flag; one byte more finds room 0,
    // writes nothing and sets it.
    const std::size_t accepted = static_cast<std::int64_t>(bytes) > room ? static_cast<std::size_t>(room) : bytes;
    std::size_t written = 0;
    while (written < accepted) {
        // write may take less than asked, so the loop goes on from the first byte not yet stored;
        // an interrupted call is repeated.
        const ssize_t n = ::write(transfer->fd, data + written, accepted - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            transfer->writeError = errno;
            return CURL_WRITEFUNC_ERROR;
        }
        written += static_cast<std::size_t>(n);
    }
    transfer->result.bytesWritten += static_cast<std::int64_t>(accepted);
    if (accepted < bytes) {
        transfer->result.cutShort = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// A request to this machine goes straight to it: a proxy from the environment would carry its key,
// scan data or download to another host, and "localhost" is pinned to the loopback addresses rather
// than looked up. The pin comes after the preset addresses, so it replaces any of them for the same
// name and port. The returned list must outlive the transfer.
std::unique_ptr<curl_slist, ListDeleter> resolveList(CURL* h, const std::string& address,
                                                     const std::vector<std::string>& presetAddresses) {
    std::unique_ptr<curl_slist, ListDeleter> list;
    auto append = [&list](const std::string& entry) {
        // curl_slist_append returns the head of the list, which for a list with entries is the one
        // already owned. Ownership is therefore released before reset, which would otherwise free
        // the list just extended. On failure the old list is untouched and still freed by its
        // owner.
        curl_slist* next = curl_slist_append(list.get(), entry.c_str());
        if (!next) {
            throw HttpError(HttpError::Kind::transport, HttpError::Cause::other, "out of memory");
        }
        (void)list.release();
        list.reset(next);
    };
    for (const std::string& entry : presetAddresses) {
        append(entry);
    }
    const auto host = url::host(address);
    if (host && url::isLoopbackHost(*host)) {
        // The asterisk matches every host, so this handle uses no proxy at all, whatever the
        // environment names.
        setOption(h, CURLOPT_NOPROXY, "*");
        if (*host == "localhost") {
            const auto port = url::port(address);
            if (!port) {
                throw HttpError(HttpError::Kind::transport, HttpError::Cause::invalidAddress,
                                "the URL has no usable port");
            }
            append("localhost:" + std::to_string(*port) + ":127.0.0.1,[::1]");
        }
    }
    if (list) {
        setOption(h, CURLOPT_RESOLVE, list.get());
    }
    return list;
}

} // namespace

std::string HttpError::causeText(Cause cause) {
    // There is no default case, so a compiler that checks enum switches can point out a new cause
    // without a sentence. Cause::other leaves the switch for the general text below.
    switch (cause) {
    case Cause::unresolvedHost:
        return QVStrings::text("http.error.unresolved_host", "Der Servername ließ sich nicht auflösen.");
    case Cause::unresolvedProxy:
        return QVStrings::text("http.error.unresolved_proxy", "Der Proxy-Server wurde nicht gefunden.");
    case Cause::cannotConnect:
        return QVStrings::text("http.error.cannot_connect",
                               "Der Server hat die Verbindung abgelehnt oder ist nicht erreichbar.");
    case Cause::timedOut:
        return QVStrings::text("http.error.timed_out", "Der Server hat nicht rechtzeitig geantwortet.");
    case Cause::secureConnection:
        return QVStrings::text("http.error.secure_connection",
                               "Die sichere Verbindung (TLS) kam nicht zustande oder das Zertifikat wurde nicht "
                               "anerkannt.");
    case Cause::connectionLost:
        return QVStrings::text("http.error.connection_lost", "Die Verbindung wurde unterbrochen.");
    case Cause::invalidAddress:
        return QVStrings::text("http.error.invalid_address", "Die Adresse ist ungültig.");
    case Cause::invalidRequest:
        return QVStrings::text("http.error.invalid_request", "Die Anfrage enthält ein unzulässiges Zeichen.");
    case Cause::responseTooLarge:
        return QVStrings::text("http.error.too_large", "Die Antwort ist größer als erlaubt.");
    case Cause::writeFailed:
        return QVStrings::text("http.error.write_failed", "Die geladenen Daten ließen sich nicht speichern.");
    case Cause::other:
        break;
    }
    return QVStrings::text("http.error.other", "Die Übertragung ist fehlgeschlagen.");
}

HttpDownloadResult HttpClient::download(const HttpDownloadRequest&, int) const {
    throw HttpError(HttpError::Kind::transport, HttpError::Cause::other, "this client cannot download into a file");
}

// Returns a copy of the first match, so a repeated field such as Set-Cookie has to be read from
// headers directly. A field that is present but empty gives an empty string, not nullopt.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalIgnoringASCIICase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

CurlHttpClient::CurlHttpClient() { initialiseCurlOnce(); }

CurlHttpClient::CurlHttpClient(std::vector<std::string> presetAddresses)
    : m_presetAddresses(std::move(presetAddresses)) {
    initialiseCurlOnce();
}

HttpResponse CurlHttpClient::send(const HttpRequest& request) const {
    initialiseCurlOnce();
    // An easy handle must not be used by two threads at once. Creating one per call lets threads
    // share this const client, at the price of a new connection for each request.
    const std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        throw HttpError(HttpError::Kind::transport, HttpError::Cause::other, "could not create a transfer");
    }
    CURL* h = handle.get();
    char errorText[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.limit = request.maximumResponseBytes;

    setOption(h, CURLOPT_ERRORBUFFER, errorText);
    setOption(h, CURLOPT_URL, request.url.c_str());
    // libcurl can handle other schemes as well, file among them; without this list a URL could
    // read a local file.
    setOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setOption(h, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host being contacted; VERIFYPEER alone
    // checks just the chain of trust.
    setOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without this libcurl may use SIGALRM to time out name lookups, which does not work in a
    // process with several threads.
    setOption(h, CURLOPT_NOSIGNAL, 1L);
    // libcurl takes 0 as no time limit, so a timeout of 0 or less becomes 1 ms instead of waiting
    // without end.
    setOption(h, CURLOPT_TIMEOUT_MS,
              static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(request.timeout.count(), 1,
                                                                           std::numeric_limits<long>::max())));
    // A Content-Length above the limit is refused before any of the body is read.
    setOption(h, CURLOPT_MAXFILESIZE_LARGE,
              static_cast<curl_off_t>(std::min<std::size_t>(
                  request.maximumResponseBytes, static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max()))));
    // onBody counts the bytes as they arrive, which also bounds an answer that announces no
    // length.
    setOption(h, CURLOPT_WRITEFUNCTION, &onBody);
    setOption(h, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    setOption(h, CURLOPT_HEADERFUNCTION, &onHeader);
    setOption(h, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));

    // The list is not read again here but has to stay alive: libcurl keeps the pointer and uses it
    // during the transfer.
    const auto resolved = resolveList(h, request.url, m_presetAddresses);

    if (request.method == "GET") {
        setOption(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST") {
        setOption(h, CURLOPT_POST, 1L);
    } else {
        setOption(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // A POST sets these even with an empty body, since libcurl would otherwise ask its read
    // callback, by default standard input, for the data.
    if (!request.body.empty() || request.method == "POST") {
        // The explicit size lets the body contain NUL bytes. libcurl does not copy the data behind
        // POSTFIELDS, so request.body must stay unchanged until the transfer ends.
        setOption(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        setOption(h, CURLOPT_POSTFIELDS, request.body.data());
    }

    std::unique_ptr<curl_slist, ListDeleter> headerList;
    auto addHeader = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(headerList.get(), line.c_str());
        if (!next) {
            throw HttpError(HttpError::Kind::transport, HttpError::Cause::other, "out of memory");
        }
        (void)headerList.release();
        headerList.reset(next);
    };
    for (const auto& [name, value] : request.headers) {
        if (!isSafeHeader(name, value)) {
            throw HttpError(HttpError::Kind::transport, HttpError::Cause::invalidRequest,
                            "a request header holds a control character");
        }
        addHeader(name + ": " + value);
    }
    // Waiting for "100 Continue" only delays small JSON bodies.
    addHeader("Expect:");
    // libcurl keeps the pointer rather than a copy, so the list is set once it is complete and
    // lives until the function returns.
    setOption(h, CURLOPT_HTTPHEADER, headerList.get());

    const CURLcode rc = curl_easy_perform(h);
    // This comes before the general check because an abort by onBody shows up as
    // CURLE_WRITE_ERROR, which causeOf would report as data that could not be saved.
    if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        throw HttpError(HttpError::Kind::responseTooLarge, HttpError::Cause::responseTooLarge,
                        "the response is larger than " + std::to_string(request.maximumResponseBytes) + " bytes");
    }
    if (rc != CURLE_OK) {
        throwTransport(rc, errorText);
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    // A member of a local object is not moved by a plain return, so std::move spares a copy of the
    // whole body.
    return std::move(transfer.response);
}

HttpDownloadResult CurlHttpClient::download(const HttpDownloadRequest& request, int fd) const {
    initialiseCurlOnce();
    const std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        throw HttpError(HttpError::Kind::transport, HttpError::Cause::other, "could not create a transfer");
    }
    CURL* h = handle.get();
    char errorText[CURL_ERROR_SIZE] = {};
    DownloadTransfer transfer;
    transfer.handle = h;
    transfer.fd = fd;
    // A negative limit counts as 0, which keeps room from going below zero in onDownloadBody.
    transfer.limit = std::max<std::int64_t>(request.maximumBytes, 0);

    setOption(h, CURLOPT_ERRORBUFFER, errorText);
    setOption(h, CURLOPT_URL, request.url.c_str());
    setOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never leaves TLS: an archive is proved by its signature, but its address and the
    // request are not handed to a plain-text host either.
    setOption(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    setOption(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    setOption(h, CURLOPT_MAXREDIRS, 5L);
    setOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
    setOption(h, CURLOPT_NOSIGNAL, 1L);
    setOption(h, CURLOPT_HTTPGET, 1L);
    // Zero means no limit on the total time, as a large archive may rightly take long. The two
    // low-speed options below end a stalled transfer instead; a 0 in either would switch that
    // check off, hence the minimum of 1.
    setOption(h, CURLOPT_TIMEOUT_MS, 0L);
    setOption(h, CURLOPT_LOW_SPEED_LIMIT, std::max(request.minimumBytesPerSecond, 1L));
    setOption(h, CURLOPT_LOW_SPEED_TIME,
              static_cast<long>(std::max<std::chrono::seconds::rep>(request.stallTime.count(), 1)));
    setOption(h, CURLOPT_WRITEFUNCTION, &onDownloadBody);
    setOption(h, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));

    const auto resolved = resolveList(h, request.url, m_presetAddresses);

    const CURLcode rc = curl_easy_perform(h);
    // In both cases the callback stopped the transfer on purpose, so rc holds an error although
    // the caller is owed a result: the refused status, or the bytes up to the limit.
    if (transfer.refusedStatus || transfer.result.cutShort) {
        return transfer.result;
    }
    if (transfer.writeError != 0) {
        throw HttpError(HttpError::Kind::transport, HttpError::Cause::writeFailed,
                        std::string("writing the download failed: ") + std::strerror(transfer.writeError));
    }
    if (rc != CURLE_OK) {
        throwTransport(rc, errorText);
    }
    // An answer with an empty body never reaches the callback, so the status has to be fetched
    // here; a 404 without a body is reported this way.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    transfer.result.status = static_cast<int>(status);
    return transfer.result;
}

} // namespace quorvane
