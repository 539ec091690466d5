// tarnvik-tls-server: the loopback HTTPS server of tarnvik_testing::TlsServer as a program, for
// tests driven from other languages (testing/tls_server.py wraps it).
//
//   tarnvik-tls-server [--host NAME]... [--fixtures FILE]
//
// It prints one line {"port": N, "ca": "/path/ca.pem", "connectTo": [...]} and then answers one
// line per command read from standard input:
//   route {JSON route as in a fixture file}   -> ok
//   requests                                   -> a JSON array of the recorded requests
//   handshakes                                 -> the number of TLS handshakes so far
//   clear                                      -> ok (forgets the recorded requests)
// It stops at the end of its input.
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarnvik_testing/tls_server.hpp"

int main(int argc, char** argv) {
    tarnvik_testing::TlsServer::Options options;
    options.hosts.clear();
    std::string fixtures;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--host" && i + 1 < argc) options.hosts.push_back(argv[++i]);
        else if (a == "--fixtures" && i + 1 < argc) fixtures = argv[++i];
        else {
            std::cerr << "usage: tarnvik-tls-server [--host NAME]... [--fixtures FILE]\n";
            return 2;
        }
    }
    if (options.hosts.empty()) options.hosts.push_back("localhost");
    try {
        tarnvik_testing::TlsServer server(options);
        if (!fixtures.empty()) server.load_fixtures(fixtures);
        nlohmann::json hello{{"port", server.port()}, {"ca", server.ca_file()}, {"connectTo", server.connect_to()}};
        std::cout << hello.dump() << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
            try {
                if (line.starts_with("route ")) {
                    server.add_route_json(std::string_view(line).substr(6));
                    std::cout << "ok" << std::endl;
                } else if (line == "requests") {
                    std::string out = "[";
                    bool first = true;
                    for (const auto& r : server.requests()) {
                        if (!first) out += ',';
                        first = false;
                        out += r.to_json();
                    }
                    std::cout << out << "]" << std::endl;
                } else if (line == "handshakes") {
                    std::cout << server.handshakes() << std::endl;
                } else if (line == "clear") {
                    server.clear_requests();
                    std::cout << "ok" << std::endl;
                } else {
                    std::cout << "error: unknown command" << std::endl;
                }
            } catch (const std::exception& e) {
                std::cout << "error: " << e.what() << std::endl;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
