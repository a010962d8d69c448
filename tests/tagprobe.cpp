/*
 * Prints the fields readOrderTag() returns on one line, separated by bars.
 */
#include "core/order/ordertag.h"

#include <cstdio>

int main()
{
    const OrderTag tag = readOrderTag();
    std::printf("%s|%s|%s|%s\n", qUtf8Printable(tag.process), qUtf8Printable(tag.id),
                qUtf8Printable(tag.code), qUtf8Printable(tag.server));
    return 0;
}
