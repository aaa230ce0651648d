// The floor of any CGI program: lighttpd starting one that only answers.
#include <cstdio>

int main()
{
    std::printf("Content-Type: text/plain\r\n\r\n\n");
    return 0;
}
