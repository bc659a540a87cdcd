# Image loaders and the reading chain. The image sources are compiled into each harness so that
# libFuzzer sees their coverage; one harness per loader, one for the whole chain, and the seed tool:
#   image_fuzz_seeds <corpus dir>
set(QV_FUZZ_IMAGE_SOURCES
  ../image/color_data.cpp ../image/convert_blit.cpp ../image/image_stream.cpp ../image/image_read.cpp
  ../image/dib_image.cpp ../image/bmp_loader.cpp ../image/bmp_gdi_host.cpp ../image/jpeg_loader.cpp
  ../image/png_loader.cpp ../image/bgra_loader.cpp ../image/tga_loader.cpp ../image/dds_loader.cpp)
foreach(kind Bmp Jpeg Png Bgra Tga Dds)
  string(TOLOWER ${kind} lower)
  qv_fuzzer(fuzz_image_${lower} image_loader_fuzz.cpp ${QV_FUZZ_IMAGE_SOURCES})
  target_compile_definitions(fuzz_image_${lower} PRIVATE QV_FUZZ_LOADER=Load${kind}Image)
endforeach()
qv_fuzzer(fuzz_image_chain image_chain_fuzz.cpp ${QV_FUZZ_IMAGE_SOURCES}
  ../softrender/memimg.cpp ../softrender/memimg_convert.cpp ../softrender/blit_kernel.cpp)
add_executable(image_fuzz_seeds image_fuzz_seeds.cpp ../tests/image/image_test_files.cpp)
target_include_directories(image_fuzz_seeds PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../tests/image)
target_link_libraries(image_fuzz_seeds PRIVATE qv)
qv_warnings(image_fuzz_seeds)
