// The application's entry. Launch modes that do their work and end the process are handled before
// anything else; the window itself is not part of this build yet.
#include <iostream>
#include <string_view>

#include "app/services/keychain_credential_store.h"

int main(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--keychain-selftest") {
            std::cout << quorvane::app::KeychainCredentialStore::selfTestReport() << '\n' << std::flush;
            return 0;
        }
    }
    std::cout << "quorvane: the application window is not built yet\n" << std::flush;
    return 0;
}
