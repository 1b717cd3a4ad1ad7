# The frame compaction engine (skkoma) by calling its functions: no windows, no documents.
pix_add_test(skkoma_test SOURCES tests/frame_compact_test.cpp LIBS skkoma)
