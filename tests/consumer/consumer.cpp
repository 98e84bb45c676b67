// A C++ program of the library's users, built against an installed tree: it prints whether the
// device it runs on is secure and its Bluetooth MAC address.
#include <rodevirevi.h>

#include <array>
#include <cstdint>
#include <cstdio>

int main() {
    int secure = 0;
    std::array<uint8_t, 6> mac{};
    const int secure_status = device_is_secure(&secure);
    const int mac_status = get_bt_mac(mac.data(), mac.size());
    if (secure_status != 0 || mac_status != 0) {
        std::fprintf(stderr, "consumer.cpp: device_is_secure %d, get_bt_mac %d\n", secure_status,
                     mac_status);
        return 1;
    }
    std::printf("c++ secure %s\n", secure != 0 ? "yes" : "no");
    std::printf("c++ bt-mac %02x:%02x:%02x:%02x:%02x:%02x\n", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
    return 0;
}
