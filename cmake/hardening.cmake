# The hardening and reproducibility flags of an optimised build: what a
# distribution's own build of eolmend would add, so that the program the
# tests run is the one the packages ship.
#
# They apply to the optimised configurations only (Release, RelWithDebInfo,
# MinSizeRel): _FORTIFY_SOURCE does nothing without optimisation, and glibc
# warns about that, which -Werror turns into a failed build. The sanitizer
# builds go without them, because the sanitizers bring checks of their own
# and _FORTIFY_SOURCE hides calls from them.
#
#   native (ELF)   _FORTIFY_SOURCE=2, -fstack-protector-strong, stack clash
#                  protection, a position-independent executable, full RELRO
#                  (-z relro -z now: the whole GOT read-only after start-up,
#                  every symbol bound at start, BIND_NOW), no .comment.
#   Windows (PE)   ASLR (--dynamicbase), NX (--nxcompat), no time stamp in
#                  the header. A 32-bit image has no high-entropy ASLR: that
#                  flag exists for 64-bit images only.
#
# Both: __FILE__ spelt from the source folder, not from where the tree was
# checked out, so two checkouts of one commit build the same bytes.

option(EOLMEND_HARDEN "Hardening flags for the optimised builds" ON)

if(EOLMEND_HARDEN AND NOT EOLMEND_SANITIZE)
    set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
    add_compile_options("$<${optimised}:-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=>")
    if(WIN32)
        add_link_options("$<${optimised}:LINKER:--dynamicbase,--nxcompat,--no-insert-timestamp>")
    else()
        set(CMAKE_POSITION_INDEPENDENT_CODE ON)
        include(CheckPIESupported)
        check_pie_supported()
        add_compile_options(
            "$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
            "$<${optimised}:-fstack-protector-strong;-fstack-clash-protection>"
            "$<${optimised}:-fno-ident>")
        if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
            add_compile_options("$<${optimised}:-fcf-protection>")
        endif()
        add_link_options("$<${optimised}:LINKER:-z,relro,-z,now>")
    endif()
endif()
