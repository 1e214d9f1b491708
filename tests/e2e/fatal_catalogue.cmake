# A copy of the message catalogue with one message made FATAL: the cases of a
# fatal stop at that point run with it.
# -D SOURCE=messages.txt -D OUTPUT=<file> -D NUMBER=<message number>
file(READ ${SOURCE} text)
string(REGEX REPLACE "\n${NUMBER} [A-Z]+ " "\n${NUMBER} FATAL " text "${text}")
file(WRITE ${OUTPUT} "${text}")
