#include "backend_standin.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace mvtest {
namespace {

// One HTTP/1.0 exchange on 127.0.0.1; the body of the answer.
std::optional<std::string> httpExchange(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return std::nullopt;
    }
    size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; the loop
        // resends the rest after a partial send.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            close(fd);
            return std::nullopt;
        }
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Under HTTP/1.0 the server closes after answering, so recv giving 0 ends the answer; an
        // error or the 30 s time-out also ends it.
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    const auto split = answer.find("\r\n\r\n");
    if (split == std::string::npos) return std::nullopt;
    // The status line is not checked, so an error answer's body is returned too.
    return answer.substr(split + 4);
}

}  // namespace

BackendStandin::BackendStandin(const std::filesystem::path& logFolder) {
    std::error_code ignored;
    std::filesystem::create_directories(logFolder, ignored);
    const auto logFile = logFolder / "backend_standin.log";
    std::filesystem::remove(logFile, ignored);
    process_ = Process({"python3", MV_STANDIN_SCRIPT, "--anon-key", kAnonKey, "--port", "0"},
                       logFile.string());
    waitUntil(
        [&] {
            std::ifstream in(logFile);
            std::string line;
            // The port counts only once its line ends: "41235" without a newline sets eof and the
            // wait goes on, "41235\n" gives 41235. If the script exits first, port_ stays 0 and
            // ok() is false.
            if (!std::getline(in, line) || in.eof()) return !process_.running();
            port_ = std::atoi(line.c_str());
            return true;
        },
        std::chrono::seconds(30));
}

nlohmann::json BackendStandin::admin(const std::string& method, const std::string& path,
                                     const nlohmann::json& body) {
    std::ostringstream request;
    const std::string payload = body.is_null() ? std::string() : body.dump();
    request << method << " " << path << " HTTP/1.0\r\nHost: 127.0.0.1\r\n"
            << "Content-Type: application/json\r\nContent-Length: " << payload.size() << "\r\n\r\n"
            << payload;
    auto answer = httpExchange(port_, request.str());
    if (!answer) return nullptr;
    return nlohmann::json::parse(*answer, nullptr, false);
}

nlohmann::json BackendStandin::rows(const std::string& table) {
    return admin("GET", "/__admin/rows?table=" + table);
}

nlohmann::json BackendStandin::requestsTo(const std::string& prefix) {
    nlohmann::json out = nlohmann::json::array();
    const auto entries = log();
    if (!entries.is_array()) return out;
    for (const auto& entry : entries) {
        // rfind(prefix, 0) == 0 tests that path starts with prefix; an entry without path counts
        // as "".
        if (entry.value("path", "").rfind(prefix, 0) == 0) out.push_back(entry);
    }
    return out;
}

int closedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, read back with getsockname; closing the socket
    // leaves no listener on it.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace mvtest
