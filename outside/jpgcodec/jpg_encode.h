// The encoder's hooks for the tests (CompJPG itself is in jpgcodec.h).
#ifndef JPG_ENCODE_H
#define JPG_ENCODE_H

// Tests only: rows > 0 makes the encoder's bands that many MCU rows high (1 makes every
// MCU row a band of its own); 0 restores its own choice. The file must not change.
void JpgEncodeForceBandRows(int rows);

#endif
