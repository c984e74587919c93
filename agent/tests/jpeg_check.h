// Decodes a JPEG picture with libjpeg, as the teacher's viewer would.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DecodedPicture {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgb;
};

// False when the bytes are not one whole, decodable JPEG picture.
bool DecodeJpeg(const std::string& bytes, DecodedPicture& picture);
