// A C program of the library's users, built against an installed tree: it prints the product and
// the first IMEI of the device it runs on.
#include <rodevirevi.h>
#include <stdint.h>
#include <stdio.h>

int main(void) {
    char product[92];
    uint8_t imei[15];
    const int product_status = get_product(product, sizeof product);
    const int imei_status = get_imei(imei, sizeof imei);
    if (product_status != 0 || imei_status != 0) {
        fprintf(stderr, "consumer.c: get_product %d, get_imei %d\n", product_status, imei_status);
        return 1;
    }
    printf("c product %s\n", product);
    printf("c imei %.15s\n", (const char *)imei);
    return 0;
}
